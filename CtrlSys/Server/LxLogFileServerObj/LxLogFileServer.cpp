/*
 * Creates the log server's client objects and passes their messages to the one system log they
 * share. Creation first counts the object with the lifetime, then constructs it; the first
 * construction names the log and starts the time-code reader, and each destructor gives its count
 * back. Create works only while Install has a process state in place. Log calls queue and return,
 * and an exception on the way is swallowed, so logging does not fail the client.
 */
#include "Server/LxLogFileServerObj/LxLogFileServer.h"

#include <atomic>
#include <filesystem>

#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogMessageBlock.h"

namespace lx::logserver {

namespace {

// Not owned. The program clears it before it destroys the process state, and from then on Create
// answers CO_E_SERVER_STOPPING.
std::atomic<CLogServerProcess*> gInstalled{nullptr};

// The folder of the time stamp file, so that the first line of the reader finds it.
std::string StampFileInPlace() {
  const std::string path = CLocalLogFile2::TimeCodeFilePath();
  CPathCreator().CreatePath(std::filesystem::path(path).parent_path().string() + "/");
  return path;
}

}  // namespace

CLogServerProcess::CLogServerProcess(std::function<void()> onEnd, Options options)
    : m_options(options), m_log(options.telnetPort), m_lifetime(std::move(onEnd), options.idleTime) {}

void CLogServerProcess::Install(CLogServerProcess* process) { gInstalled.store(process); }

CLogServerProcess* CLogServerProcess::Installed() { return gInstalled.load(); }

std::string CLogServerProcess::SystemLogFileName() {
  std::string name = lx::GetComputerName();
  if (name.empty()) name = "System";
  return GetSystemPath(kLxPathLogs, IsPredecessorProduct()) + name + ".log";
}

HRESULT CLxLogFileServer::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  CLogServerProcess* process = CLogServerProcess::Installed();
  return process != nullptr ? CreateIn(*process, riid, ppv) : CO_E_SERVER_STOPPING;
}

HRESULT CLxLogFileServer::CreateIn(CLogServerProcess& process, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Checks and counts in one step under the lifetime's lock, so the server cannot decide to end
  // between the two. From here on, every failure must give this count back exactly once.
  if (!process.Lifetime().ObjectCreated()) return CO_E_SERVER_STOPPING;
  try {
    ComPtr<CLxLogFileServer> object(new CLxLogFileServer(process));
    // If the interface is not supported, the ComPtr lets the object go and its destructor gives
    // the count back, so this path must not do it as well.
    return object->QueryInterface(riid, ppv);
  } catch (const std::bad_alloc&) {
    // A constructor that threw leaves no destructor to run, so the count is given back by hand;
    // otherwise it would never reach 0 and the server would not end when idle.
    process.Lifetime().ObjectReleased();
    return E_OUTOFMEMORY;
  } catch (...) {
    process.Lifetime().ObjectReleased();
    return E_FAIL;
  }
}

void CLogServerProcess::StartOnce() {
  // Name answers true to one caller only, even when two objects are created at once, so a single
  // reader is made. It must come before the reader, whose reports would be ignored by a log still
  // unnamed.
  if (!m_log.Name(SystemLogFileName())) return;
  m_timeCode = std::make_unique<CTimeCodeReader>(
      [this](LxLocalLogMode level, const std::string& text) { m_log.Queue(level, CTimeCodeReader::kReportSource, text); },
      StampFileInPlace(), m_options.timeCode);
}

CLxLogFileServer::CLxLogFileServer(CLogServerProcess& process) : m_process(process) { process.StartOnce(); }

CLxLogFileServer::~CLxLogFileServer() { m_process.Lifetime().ObjectReleased(); }

HRESULT CLxLogFileServer::SetLogMode(LxLocalLogMode eLxLocalLogMode) {
  m_process.Log().SetLogMode(eLxLocalLogMode);
  return S_OK;
}

HRESULT CLxLogFileServer::LogMessage(LxLocalLogMode eLxLocalLogMode, const std::string& tbsUserName,
                                     const std::string& tbsMessage) {
  try {
    m_process.Log().Queue(eLxLocalLogMode, tbsUserName, tbsMessage);
  } catch (...) {
    // A message that cannot be queued is dropped like one that finds the queue full.
  }
  return S_OK;
}

HRESULT CLxLogFileServer::LogMessages(const std::vector<LxLocalLogMode>& eLevels,
                                      const std::vector<std::uint32_t>& lSourceSizes,
                                      const std::vector<std::uint32_t>& lTextSizes,
                                      const std::vector<std::uint8_t>& pbText) {
  try {
    std::vector<LxLogEntry> entries;
    std::string error;
    // All or nothing: a refused batch queues no message of its own, only the line that says why.
    if (!UnpackLogMessageBlock(eLevels, lSourceSizes, lTextSizes, pbText, entries, error)) {
      m_process.Log().Queue(llmLxErrors, CSystemLog::kOwnSource, "A batch of log messages was refused: " + error + ".");
      return E_INVALIDARG;
    }
    m_process.Log().QueueAll(std::move(entries));
  } catch (...) {
    // As for one message.
  }
  return S_OK;
}

HRESULT CLxLogFileServer::GetLogMessageCount(std::int32_t*) { return E_NOTIMPL; }

HRESULT CLxLogFileServer::GetLogMessages(std::int32_t, std::int32_t*, std::int32_t, std::vector<std::string>*) {
  return E_NOTIMPL;
}

}  // namespace lx::logserver
