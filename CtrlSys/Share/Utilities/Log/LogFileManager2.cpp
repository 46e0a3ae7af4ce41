#include "Utilities/Log/LogFileManager2.h"

#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/ComHresult.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Core/SystemPath.h"

CLogFileManager2::CLogFileManager2()
    : m_file(false),
      m_predecessor(IsPredecessorProduct()),
      m_sourceName("NOBODY  "),
      m_forwarder(
          kQueueCapacity, [this](std::deque<Entry>& batch, std::size_t dropped) { ForwardMessages(batch, dropped); },
          kRoomWait),
      m_writer(
          kQueueCapacity, [this](std::deque<Entry>& batch, std::size_t dropped) { WriteLines(batch, dropped); },
          kRoomWait) {}

CLogFileManager2::~CLogFileManager2() = default;

void CLogFileManager2::DrainAll() {
  m_writer.Drain();
  m_forwarder.Drain();
}

LxStatus CLogFileManager2::InitLogFile(const CModuleVersionInfo& version, const std::string& sourceName,
                                       const std::string& fileName, const std::string& subDirectory,
                                       LxLocalLogMode mode) {
  const std::string directory = GetSystemPath(kLxPathLogs, m_predecessor) + subDirectory;
  if (!m_predecessor) CPathCreator().CreatePath(directory);
  return OpenLog(version, sourceName, directory + fileName, mode);
}

LxStatus CLogFileManager2::OpenLog(const CModuleVersionInfo& version, const std::string& sourceName,
                                   const std::string& path, LxLocalLogMode mode) {
  DrainAll();
  m_file.Close(false);
  SetLogMode(mode);
  m_file.SetSizeLimit(kLogSizeLimit);
  SetSourceName(sourceName);
  m_file.SetFileName(path);
  if (const LxStatus status = m_file.Open(); status != sLxSuccess) return status;
  if (mode >= llmLxSystemEvents) {
    std::string internalName, fileVersion, originalFilename;
    version.GetInternalName(internalName);
    version.GetFileVersion(fileVersion);
    version.GetOriginalFilename(originalFilename);
    Log(llmLxSystemEvents, "Opened log file. Part # " + internalName + ", File Version: " + fileVersion +
                               ", Original File Name: " + originalFilename);
  }
  return sLxSuccess;
}

void CLogFileManager2::SetSourceName(const std::string& name) {
  std::lock_guard lock(m_lock);
  m_sourceName = name.substr(0, 8);
  m_sourceName.resize(8, ' ');
}

std::string CLogFileManager2::GetSourceName() const {
  std::lock_guard lock(m_lock);
  return m_sourceName;
}

LxStatus CLogFileManager2::Open() {
  DrainAll();
  return m_file.Open();
}

LxStatus CLogFileManager2::CloseLogFile(bool deleteFile) {
  DrainAll();
  return m_file.Close(deleteFile);
}

LxStatus CLogFileManager2::FlushLogFile() {
  DrainAll();
  return m_file.Flush();
}

LxStatus CLogFileManager2::SetFileName(const std::string& path) {
  DrainAll();
  return m_file.SetFileName(path);
}

LxStatus CLogFileManager2::GetSize(std::uint64_t& size) {
  DrainAll();
  return m_file.GetSize(size);
}

LxStatus CLogFileManager2::SetSizeLimit(std::uint64_t bytes) {
  DrainAll();
  return m_file.SetSizeLimit(bytes);
}

void CLogFileManager2::ReleaseLogServer() {
  m_forwarder.Drain();
  std::lock_guard lock(m_serverLock);
  m_server.Reset();
}

bool CLogFileManager2::PassesSuppression(LxLocalLogMode level, const std::string& message, const std::string& source) {
  if (GetLogMode() > llmLxAllEvents || level > llmLxWarnings) return true;
  if (level == llmLxErrors && message == m_lastError) {
    ++m_blockedErrors;
    return false;
  }
  if (level == llmLxWarnings && message == m_lastWarning) {
    ++m_blockedWarnings;
    return false;
  }
  const auto flush = [&](const std::string& text, std::uint32_t& count) {
    if (count == 0) return;
    m_writer.Push({level, source,
                   "The message (" + text + ") was blocked from printing " + std::to_string(count) + " times."});
    count = 0;
  };
  flush(m_lastWarning, m_blockedWarnings);
  flush(m_lastError, m_blockedErrors);
  if (level == llmLxErrors) m_lastError = message;
  if (level == llmLxWarnings) m_lastWarning = message;
  return true;
}

void CLogFileManager2::Log(LxLocalLogMode level, const std::string& message) {
  try {
    if (!IsLevelEnabled(level)) return;
    const std::string source = GetSourceName();
    // The suppression and the pushes run in one critical section, so lines keep their order.
    std::lock_guard lock(m_lock);
    if (!PassesSuppression(level, message, source)) return;
    m_forwarder.Push({level, source, message});
    if (!m_predecessor) m_writer.Push({level, source, message});
  } catch (...) {
    // Logging never lets an exception out.
  }
}

void CLogFileManager2::WriteLines(std::deque<Entry>& batch, std::size_t dropped) {
  if (dropped != 0) {
    m_file.WriteEntry(llmLxErrors, GetSourceName(),
                      std::to_string(dropped) + " log lines were dropped because the disk did not keep up.");
  }
  CLxTelnetLogServer* const echo = m_echo.load();
  std::string line;
  for (const Entry& entry : batch) {
    m_file.WriteEntry(entry.level, entry.source, entry.message, line);
    if (echo != nullptr && !line.empty()) echo->SendToClients(line);
  }
}

// One creation attempt per batch while the server cannot be created: a server that is not
// there costs the loggers nothing, and a burst costs one attempt. A server that has gone (killed,
// crashed) takes the rest of its batch with it and its proxy is dropped, so that the next batch
// activates a new one instead of failing against the dead one for good.
void CLogFileManager2::ForwardMessages(std::deque<Entry>& batch, std::size_t) {
  std::lock_guard lock(m_serverLock);
  if (!m_server) {
    ComPtr<ILxLogFileServer> server;
    const HRESULT hr = CoCreateInstance(CLSID_LxLogFileServer, nullptr, CLSCTX_LOCAL_SERVER, ILxLogFileServer::kIid,
                                        server.PutVoid());
    if (FAILED(hr) || !server) return;
    m_server = std::move(server);
  }
  for (const Entry& entry : batch) {
    HRESULT hr = S_OK;
    try {
      hr = m_server->LogMessage(entry.level, entry.source, entry.message);
    } catch (...) {
      // The local file has the message; only a server that is gone matters here.
    }
    if (lx::bus::IsGoneAfterCall(hr, m_server.Get())) {
      m_server.Reset();
      return;
    }
  }
}

std::string CLogFileManager2::GetHresultText(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == E_FAIL) return "E_FAIL";
  std::string text;
  if (lx::GetSystemErrorText(hr, text)) text += "--";
  return text;
}

void CLogFileManager2::LogHresult(LxLocalLogMode level, HRESULT hr, const std::string& text1, const std::string& text2) {
  try {
    if (IsLevelEnabled(level)) Log(level, GetHresultText(hr) + text1 + " " + text2);
  } catch (...) {
  }
}

void CLogFileManager2::LogResult(LxLocalLogMode successLevel, LxLocalLogMode failureLevel, HRESULT hr, LxStatus status,
                                 const std::string& text) {
  try {
    const LxLocalLogMode level = SUCCEEDED(hr) && status == sLxSuccess ? successLevel : failureLevel;
    if (IsLevelEnabled(level)) {
      Log(level, "Hr=" + GetHresultText(hr) + ", Status=" + GetLxStatusNameOrUnknown(status) + ", " + text);
    }
  } catch (...) {
  }
}

void CLogFileManager2::LogStatus(LxLocalLogMode level, LxStatus status, const std::string& text1,
                                 const std::string& text2) {
  try {
    if (IsLevelEnabled(level)) Log(level, std::string("LxStatus: ") + GetLxStatusNameOrUnknown(status) + ", " + text1 + " " + text2);
  } catch (...) {
  }
}
