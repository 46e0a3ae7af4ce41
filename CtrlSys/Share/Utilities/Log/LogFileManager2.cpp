#include "Utilities/Log/LogFileManager2.h"

#include <iterator>
#include <utility>

#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/ComHresult.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Core/SystemPath.h"

namespace {
// One call to the log file server carries at most this many messages and bytes of text; the
// forwarder takes at most that many messages a batch.
constexpr std::size_t kMessagesPerCall = 1024;
constexpr std::size_t kBytesPerCall = 1024 * 1024;
// Lines one write to the file takes at most (the queue's own default batch).
constexpr std::size_t kLinesPerWrite = 1024;

// The innermost batch open on this thread, of any log; the others are reached through m_outer.
thread_local CLogFileManager2::Batch* t_openBatch = nullptr;
}  // namespace

CLogFileManager2::Batch::Batch(CLogFileManager2& log)
    : m_log(log), m_outer(t_openBatch), m_holds(log.OpenBatch() == nullptr) {
  t_openBatch = this;
}

CLogFileManager2::Batch::~Batch() {
  Release();
  t_openBatch = m_outer;
}

void CLogFileManager2::Batch::Release() {
  if (m_lines.empty()) return;
  try {
    m_log.Queue(m_lines);
  } catch (...) {
    // Logging never lets an exception out; lines that could not be queued are lost.
  }
  m_lines.clear();
}

CLogFileManager2::Batch* CLogFileManager2::OpenBatch() const {
  for (Batch* batch = t_openBatch; batch != nullptr; batch = batch->m_outer) {
    if (&batch->m_log == this && batch->m_holds) return batch;
  }
  return nullptr;
}

void CLogFileManager2::ReleaseOpenBatch() {
  if (Batch* const batch = OpenBatch()) batch->Release();
}

CLogFileManager2::CLogFileManager2()
    : m_file(false),
      m_predecessor(IsPredecessorProduct()),
      m_sourceName("NOBODY  "),
      m_forwarder(
          kQueueCapacity, [this](std::deque<Entry>& batch, std::size_t dropped) { ForwardMessages(batch, dropped); },
          kRoomWait, kMessagesPerCall, kForwardGathering),
      m_writer(
          kQueueCapacity, [this](std::deque<Entry>& batch, std::size_t dropped) { WriteLines(batch, dropped); },
          kRoomWait, kLinesPerWrite, kWriteGathering) {}

CLogFileManager2::~CLogFileManager2() = default;

void CLogFileManager2::DrainAll() {
  ReleaseOpenBatch();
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

void CLogFileManager2::SetLogMode(LxLocalLogMode mode) {
  ReleaseOpenBatch();
  m_writer.Drain();
  m_file.SetLogMode(mode);
}

void CLogFileManager2::SetSourceName(const std::string& name) {
  ReleaseOpenBatch();  // the lines logged before carry the old name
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
  ReleaseOpenBatch();
  m_forwarder.Drain();
  std::lock_guard lock(m_serverLock);
  m_server.Reset();
}

bool CLogFileManager2::PassesSuppression(LxLocalLogMode level, const std::string& message, const std::string& source,
                                         std::vector<Entry>& toFile) {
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
    toFile.push_back({level, source,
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
    if (IsLevelEnabled(level)) Log(level, std::string(message));
  } catch (...) {
    // Logging never lets an exception out: a line that cannot be copied is lost.
  }
}

void CLogFileManager2::Log(LxLocalLogMode level, std::string&& message) {
  try {
    if (!IsLevelEnabled(level)) return;
    if (Batch* const batch = OpenBatch()) {
      batch->m_lines.emplace_back(level, std::move(message));
      if (batch->m_lines.size() >= kBatchLines) batch->Release();
      return;
    }
    std::vector<Line> lines;
    lines.emplace_back(level, std::move(message));
    Queue(lines);
  } catch (...) {
    // Logging never lets an exception out.
  }
}

void CLogFileManager2::Queue(std::vector<Line>& lines) {
  const std::string source = GetSourceName();
  std::vector<Entry> toServer, toFile;
  toServer.reserve(lines.size());
  toFile.reserve(lines.size());
  // The suppression and the pushes run in one critical section, so lines keep their order.
  std::lock_guard lock(m_lock);
  for (auto& [level, message] : lines) {
    if (!PassesSuppression(level, message, source, toFile)) continue;
    if (!m_predecessor) toFile.push_back({level, source, message});
    toServer.push_back({level, source, std::move(message)});
  }
  m_forwarder.PushAll(std::move(toServer));
  m_writer.PushAll(std::move(toFile));
}

// The echo shows every line that passed the mode, also when the file could not take it: it
// matters most when the disk fails. The handlers take no lock of the loggers': a logger waiting
// for room in a full queue holds it.
void CLogFileManager2::WriteLines(std::deque<Entry>& batch, std::size_t dropped) {
  std::vector<Entry> entries;
  entries.reserve(batch.size() + 1);
  if (dropped != 0) {
    entries.push_back({llmLxErrors, batch.front().source,
                       std::to_string(dropped) + " log lines were dropped before this line: the disk did not keep up."});
  }
  entries.insert(entries.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  std::vector<std::string> lines;
  m_file.WriteEntries(entries, lines);
  if (CLxTelnetLogServer* const echo = m_echo.load()) echo->SendToClients(lines);
}

// One creation attempt per batch while the server cannot be created: a server that is not
// there costs the loggers nothing, and a burst costs one attempt. A server that has gone (killed,
// crashed) takes the rest of its batch with it and its proxy is dropped, so that the next batch
// activates a new one instead of failing against the dead one for good. Messages lost on the way
// (the queue full, no server, a server gone) are counted, and the next batch that reaches a
// server begins with how many there were; the local file has them all the same.
void CLogFileManager2::ForwardMessages(std::deque<Entry>& batch, std::size_t dropped) {
  const std::string& source = batch.front().source;
  std::lock_guard lock(m_serverLock);
  m_unforwarded += dropped;
  std::vector<Entry> messages;
  messages.reserve(batch.size() + 1);
  if (m_unforwarded != 0) {
    messages.push_back({llmLxErrors, source,
                        std::to_string(m_unforwarded) + " log lines of this component were lost on their way to the "
                                                        "log file server before this line."});
  }
  messages.insert(messages.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  const std::size_t passed = SendToServer(messages);
  // Once anything passed, the count at the front did too: what is lost now is what did not pass.
  m_unforwarded = passed == 0 ? m_unforwarded + batch.size() : messages.size() - passed;
}

std::size_t CLogFileManager2::SendToServer(const std::vector<Entry>& messages) {
  if (!m_server) {
    ComPtr<ILxLogFileServer> server;
    const HRESULT hr = CoCreateInstance(CLSID_LxLogFileServer, nullptr, CLSCTX_LOCAL_SERVER, ILxLogFileServer::kIid,
                                        server.PutVoid());
    if (FAILED(hr) || !server) return 0;
    m_server = std::move(server);
  }
  std::size_t passed = 0;
  CLogMessageBlock& call = m_call;
  call.Clear();
  const auto send = [&] {
    HRESULT hr = S_OK;
    try {
      hr = m_server->LogMessages(call.Levels(), call.SourceSizes(), call.TextSizes(), call.Text());
    } catch (...) {
      hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) passed += call.Count();
    call.Clear();
    if (lx::bus::IsGoneAfterCall(hr, m_server.Get())) m_server.Reset();
    return SUCCEEDED(hr);
  };
  for (const Entry& message : messages) {
    const std::size_t size = message.source.size() + message.message.size();
    if (call.Count() != 0 && (call.Count() == kMessagesPerCall || call.TextBytes() + size > kBytesPerCall) && !send()) {
      return passed;
    }
    call.Add(message.level, message.source, message.message);
  }
  if (call.Count() != 0) send();
  return passed;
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
    // Logging never throws: a line that cannot be built is lost.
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
    // Logging never throws: a line that cannot be built is lost.
  }
}

void CLogFileManager2::LogStatus(LxLocalLogMode level, LxStatus status, const std::string& text1,
                                 const std::string& text2) {
  try {
    if (IsLevelEnabled(level)) Log(level, std::string("LxStatus: ") + GetLxStatusNameOrUnknown(status) + ", " + text1 + " " + text2);
  } catch (...) {
    // Logging never throws: a line that cannot be built is lost.
  }
}
