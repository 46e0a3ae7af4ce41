// CLxSalvoExec: runs the system salvos of the configuration by their database ID, one at a time,
// each through a fresh CLxSalvo in the name of the requesting user, and passes the outcome on to
// the requester: a bus client (ILxSalvoClient2Itf), an in-process client, or both.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/Salvo/SalvoFile.h"
#include "Utilities/Salvo/SalvoResult.h"

class CLogFileManager2;

namespace lx {
class Event;
}

namespace lx::salvo {

class CLxSalvoExec final : public CLxSalvoResultClient {
 public:
  // Without a log the executor logs nothing.
  explicit CLxSalvoExec(CLogFileManager2* log) : m_log(log) {}

  // Keeps the local database and reads the table of salvo files from it (again after every
  // configuration change). Does not wait for a running salvo, which keeps the path it started with.
  bool SetLxData(ILxLocalDB6Itf* localDb);
  // The device control that salvos act through: any object that answers ILxDevControl2Itf.
  bool SetLxControlItf(IUnknown* control);
  // Lets go of the device control held since the last execution.
  void ReleaseLxControlItf();
  // At shut-down: lets go of the configuration and the device control, forgets the salvo table.
  void Release();

  // Runs salvo `salvoId`; blocks until it has ended and its clients have been told. Every
  // request with a client is answered: a salvo that cannot run (unknown ID, a file outside the
  // salvo folder, missing or not writable, no configuration or device control) reports that
  // failure. `stop` (may be null) ends the salvo's pauses early.
  void ExecuteSalvo(std::int32_t salvoId, std::int32_t userId, LxBoolean allowTielines, ILxSalvoClient2Itf* client,
                    CLxSalvoResultClient* inProcessClient, lx::Event* stop = nullptr);

  // The file of salvo `salvoId`, inside the install tree's salvo folder; nullopt with the status
  // and the reason when there is none. An ID the table does not hold has the table read again
  // first, so that a salvo added since is found without a configuration change notice.
  std::optional<std::string> GetSalvoFile(std::int32_t salvoId, SalvoErrorEntry* why);
  // Whether salvo `salvoId` can run now: its file is inside the salvo folder and reads whole,
  // without a bad line; else false with the status and the reason. Never waits for a running salvo.
  bool CheckRunnable(std::int32_t salvoId, SalvoErrorEntry* why);
  // Reads the table of salvo files; a failed query leaves it empty. Throws when reading throws.
  void LoadSalvoPaths();

  // The salvo's report, passed on to the clients of the running execution.
  bool SalvoCompleteCallback(LxStatus status) override;
  void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) override;

 private:
  void LoadSalvoPathsLocked();
  void Log(LxLocalLogMode level, const std::string& text);
  void Fail(const SalvoErrorEntry& why);

  CLogFileManager2* m_log;

  std::mutex m_pathsLock;  // guards the two below; never held while a salvo runs
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::map<std::int32_t, std::string> m_paths;  // salvo ID -> path as the database stores it

  std::mutex m_runLock;  // held for a whole execution: executions never overlap
  ComPtr<ILxDevControl2Itf> m_devControl;
  CLxSalvoResultClient* m_inProcessClient = nullptr;
  ComPtr<ILxSalvoClient2Itf> m_client;
  std::int32_t m_currentSalvoId = 0;
  SalvoFileCache m_files;  // the files of the salvos run; read again only once changed

  std::mutex m_checkLock;  // guards the cache below, of the files checked before a salvo is queued
  SalvoFileCache m_checkedFiles;
};

}  // namespace lx::salvo
