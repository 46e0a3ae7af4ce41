/*
 * Turns a salvo ID into a file path, runs that file through a new CLxSalvo and relays its result
 * through the two callbacks to the clients of the current run. m_runLock covers the device
 * control, the clients and the current ID; m_pathsLock covers the database and the path table;
 * m_checkLock covers the files read by CheckRunnable. Where a run needs both of the first two, it
 * takes m_runLock first, and new code must keep that order. SetLxData and SetLxControlItf have to
 * succeed before a run can do more than report a failure.
 */
#include "Utilities/SalvoEngine/SalvoExec.h"

#include <chrono>
#include <thread>

#include "Utilities/SalvoEngine/Salvo.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Salvo/SalvoPath.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::salvo {
namespace {

constexpr const char* kSalvoPathsSql =
    "select Salvo_ID, Path_FilePath from salvo join path on Salvo.Salvo_Path = Path.Path_ID order by Salvo_ID";
constexpr int kLoadAttempts = 3;
constexpr auto kLoadRetryDelay = std::chrono::milliseconds(50);

}  // namespace

void CLxSalvoExec::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log != nullptr) m_log->Log(level, text);
}

bool CLxSalvoExec::SetLxData(ILxLocalDB6Itf* localDb) {
  // Held over every attempt and the sleeps between them, so a lookup by ID waits until loading has
  // ended. Three attempts mean at most two sleeps, 100 milliseconds in all.
  std::lock_guard guard(m_pathsLock);
  m_localDb = localDb;
  for (int attempt = 1;; ++attempt) {
    try {
      LoadSalvoPathsLocked();
      Log(llmLxSystemEvents, "Successfully loaded salvo paths.");
      return true;
    } catch (...) {
      if (attempt == kLoadAttempts) {
        Log(llmLxErrors, lx::CaughtExceptionLine("CLxSalvoExec::SetLxData") +
                             "; max init attempts reached, operation failed.");
        return false;
      }
      Log(llmLxWarnings,
          lx::CaughtExceptionLine("CLxSalvoExec::SetLxData") + "; sleeping for 50 milli before reattempting.");
      std::this_thread::sleep_for(kLoadRetryDelay);
    }
  }
}

void CLxSalvoExec::LoadSalvoPaths() {
  std::lock_guard guard(m_pathsLock);
  LoadSalvoPathsLocked();
}

// The caller must hold m_pathsLock, which is not recursive. The table is emptied first, so salvos
// deleted from the database disappear, and a read that throws halfway leaves only the rows stored
// until then.
void CLxSalvoExec::LoadSalvoPathsLocked() {
  m_paths.clear();
  if (!m_localDb) return;
  try {
    ResultTable rows;
    if (CLxDbUtils::ReadFromControlDatabase(m_localDb.Get(), "", kSalvoPathsSql, &rows, m_log) != sLxSuccess) return;
    for (std::size_t row = 0; row < rows.RowCount() && rows.ColumnCount() >= 2; ++row) {
      std::int32_t id = 0;
      std::string path;
      // Rows whose ID or path is null name no salvo file.
      if (rows.At(0, row).ToInt32(id) && rows.At(1, row).ToText(path)) m_paths[id] = path;
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxSalvoExec::LoadSalvoPaths(), passed on to the caller"));
    // The caught exception is logged in detail above; callers see only this general one, which is
    // what makes SetLxData try again.
    throw std::runtime_error("Couldn't load salvo paths");
  }
}

bool CLxSalvoExec::SetLxControlItf(IUnknown* control) {
  if (control == nullptr) return false;
  // Waits for a running salvo to end, so the device control is never exchanged in the middle of a
  // run.
  std::lock_guard guard(m_runLock);
  // Dropped before the query, so an object that does not answer the interface leaves no device
  // control rather than the previous one. A null argument returned earlier and changes nothing.
  m_devControl = nullptr;
  const HRESULT hr = control->QueryInterface(ILxDevControl2Itf::kIid, m_devControl.PutVoid());
  if (FAILED(hr) && m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "CLxSalvoExec::SetLxControlItf", "");
  return SUCCEEDED(hr) && m_devControl;
}

void CLxSalvoExec::ReleaseLxControlItf() {
  std::lock_guard guard(m_runLock);
  m_devControl = nullptr;
}

void CLxSalvoExec::Release() {
  // Takes and frees m_runLock by itself, so a running salvo ends before the configuration is let
  // go below.
  ReleaseLxControlItf();
  std::lock_guard guard(m_pathsLock);
  m_localDb = nullptr;
  m_paths.clear();
}

std::optional<std::string> CLxSalvoExec::GetSalvoFile(std::int32_t salvoId, SalvoErrorEntry* why) {
  std::string stored;
  {
    std::lock_guard guard(m_pathsLock);
    auto it = m_paths.find(salvoId);
    if (it == m_paths.end()) {
      // A salvo added since the table was read is found by reading it again.
      try {
        LoadSalvoPathsLocked();
      } catch (...) {
        // The table stays as the failed read left it; the salvo is then unknown.
      }
      it = m_paths.find(salvoId);
    }
    if (it != m_paths.end()) stored = it->second;
  }
  // An ID that is still unknown and one stored with an empty path get the same answer.
  if (stored.empty()) {
    *why = {sLxInvalidID, "Error finding salvo path for salvo ID " + std::to_string(salvoId)};
    return std::nullopt;
  }
  std::optional<std::string> path = ResolveSystemSalvoPath(stored);
  if (!path) {
    *why = {sLxFailedFileIO, "The path of salvo ID " + std::to_string(salvoId) + ", \"" + stored +
                                 "\", does not lead into the salvo folder"};
  }
  return path;
}

bool CLxSalvoExec::CheckRunnable(std::int32_t salvoId, SalvoErrorEntry* why) {
  const std::optional<std::string> path = GetSalvoFile(salvoId, why);
  if (!path) return false;
  // Taken only after the lookup has freed m_pathsLock. The separate cache matters: m_files belongs
  // to the run under m_runLock, and sharing it would make this check wait for a running salvo.
  std::lock_guard guard(m_checkLock);
  const LoadResult loaded = m_checkedFiles.Load(*path, Access::ReadWrite);
  if (loaded.ok()) return true;
  *why = {loaded.status, "Salvo ID " + std::to_string(salvoId) + " cannot run: " + loaded.Why(*path)};
  return false;
}

void CLxSalvoExec::Fail(const SalvoErrorEntry& why) {
  Log(llmLxErrors, why.text);
  // The report goes to this object, whose callbacks pass it to the clients of the run. With no
  // client, the log entry is the only trace.
  if (m_client || m_inProcessClient != nullptr) ReportResult(*this, why.eStatus, {why});
}

void CLxSalvoExec::ExecuteSalvo(std::int32_t salvoId, std::int32_t userId, LxBoolean allowTielines,
                                ILxSalvoClient2Itf* client, CLxSalvoResultClient* inProcessClient, lx::Event* stop) {
  std::lock_guard guard(m_runLock);
  m_currentSalvoId = salvoId;
  m_client = client;
  m_inProcessClient = inProcessClient;
  try {
    ComPtr<ILxLocalDB6Itf> localDb;
    {
      std::lock_guard paths(m_pathsLock);
      // The run works with its own copy, so SetLxData can replace the member meanwhile. The lock
      // must be free again before GetSalvoFile below, which takes it itself.
      localDb = m_localDb;
    }
    SalvoErrorEntry why;
    std::optional<std::string> path;
    if (!localDb) {
      Fail({sLxInvalidDB, "Salvo ID " + std::to_string(salvoId) + " cannot run without the configuration"});
    } else if (!m_devControl) {
      Fail({sLxFailed, "Salvo ID " + std::to_string(salvoId) + " cannot run without device control"});
    } else if (!(path = GetSalvoFile(salvoId, &why))) {
      Fail(why);
    } else {
      Log(llmLxTransactions, "Executing salvo ID " + std::to_string(salvoId) + " at " + *path);
      CLxSalvo salvo;
      salvo.SetLog(m_log);
      salvo.SetLocalDB(localDb.Get());
      salvo.SetDevControl(m_devControl.Get());
      salvo.SetUserID(userId);
      salvo.SetAllowTielines(allowTielines);
      salvo.SetStopEvent(stop);
      salvo.SetFileCache(&m_files);
      if (m_client || m_inProcessClient != nullptr) salvo.SetResultClient(this);
      salvo.ExecuteSalvoFile(*path);
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxSalvoExec::ExecuteSalvo()"));
  }
  // Reached after an exception too, since the handler above swallows it. The in-process client is
  // not owned, so its pointer must not outlast the run.
  m_currentSalvoId = 0;
  m_client = nullptr;
  m_inProcessClient = nullptr;
}

bool CLxSalvoExec::SalvoCompleteCallback(LxStatus status) {
  bool wanted = false;
  try {
    if (m_inProcessClient != nullptr) wanted = m_inProcessClient->SalvoCompleteCallback(status);
    if (m_client) {
      const HRESULT hr = m_client->SalvoCompleteCallback(m_currentSalvoId, status);
      if (FAILED(hr) && m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "ILxSalvoClient2Itf::SalvoCompleteCallback", "");
      // Only S_OK asks for the errors; another success code such as S_FALSE does not. One client
      // asking is enough, and the errors then go to both.
      if (hr == S_OK) wanted = true;
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxSalvoExec::SalvoCompleteCallback()"));
  }
  return wanted;
}

void CLxSalvoExec::SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) {
  try {
    if (m_inProcessClient != nullptr) {
      m_inProcessClient->SalvoErrorDataCallback(errors);
      // Forgotten once it has its errors, so a second call in the same run would not reach it
      // again.
      m_inProcessClient = nullptr;
    }
    if (m_client) {
      std::vector<LxSalvoErrorData> data;
      data.reserve(errors.size());
      // The bus structure takes the text first and the status second, the reverse of
      // SalvoErrorEntry.
      for (const SalvoErrorEntry& error : errors) data.push_back({error.text, error.eStatus});
      const HRESULT hr = m_client->SalvoErrorDataCallback(data);
      if (FAILED(hr) && m_log != nullptr) m_log->LogHresult(llmLxErrors, hr, "ILxSalvoClient2Itf::SalvoErrorDataCallback", "");
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxSalvoExec::SalvoErrorDataCallback()"));
  }
}

}  // namespace lx::salvo
