// CLxSalvo: one salvo file loaded into its events, which it then executes in file order in the
// name of a user, describes, previews as a dry run, or asks for its button legend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/SalvoEngine/SalvoEvent.h"
#include "Utilities/Routing/PresetMapper.h"
#include "Utilities/Salvo/SalvoFile.h"
#include "Utilities/Salvo/SalvoResult.h"

namespace lx::salvo {

class CLxTakesSalvoEvent;

class CLxSalvo {
 public:
  // Null arguments are ignored. The local database also loads the preset mapping tables.
  void SetLocalDB(ILxLocalDB6Itf* localDb);
  void SetDevControl(ILxDevControl2Itf* devControl);
  void SetUserID(std::int32_t userId) { m_userId = userId; }
  // The tieline choice of every take of the salvo.
  void SetAllowTielines(LxBoolean allow) { m_allowTielines = allow; }
  // Set while the salvo should end soon: its pauses end at once.
  void SetStopEvent(lx::Event* stop) { m_stop = stop; }
  // Not owned; null is ignored.
  void SetResultClient(CLxSalvoResultClient* client) {
    if (client != nullptr) m_resultClient = client;
  }
  void ClearResultClient() { m_resultClient = nullptr; }
  // Where events that raise are logged (not owned); null logs nothing.
  void SetLog(CLogFileManager2* log) { m_log = log; }
  // Where the salvo's file is loaded through (not owned); null loads it afresh.
  void SetFileCache(SalvoFileCache* files) { m_files = files; }

  // Loads and runs every event in file order; a failing event never stops the next. The result
  // client hears the overall status (0, 27 when some events failed, 36 when all did), then the
  // errors when it asks for them. A salvo that cannot run at all (no local database or device
  // control, a file that cannot be opened for reading and writing, a line that is not
  // understood) runs nothing and reports that failure with its reasons.
  LxStatus ExecuteSalvoFile(const std::string& path);
  // Empty when the file has no legend or cannot be read.
  std::string GetButtonLegend(const std::string& path);
  // One sentence per event; nothing without a local database.
  void GetDescriptions(const std::string& path, std::vector<std::string>* lines);
  // Each event's description and the lines of what would stop it; nothing without a local
  // database and device control.
  void GetPreview(const std::string& path, std::vector<std::string>* lines);

 private:
  // Reads the file into events; false with the reasons in `failure` when it cannot be used.
  bool Load(const std::string& path, bool forExecution, std::vector<SalvoErrorEntry>* failure);
  SalvoContext Context() const;
  // A run of neighbouring take lines: one call for the run where the device control takes many
  // destinations at once, else one TakeByMode per destination device; each line is told its own
  // takes' statuses, and the lines that failed are added to `failed`.
  void ExecuteTakeRun(const SalvoContext& context, const std::vector<CLxTakesSalvoEvent*>& run,
                      std::vector<const CLxSalvoEvent*>* failed);
  LxStatus Report(LxStatus status, const std::vector<SalvoErrorEntry>& errors);

  CLxSalvoResultClient* m_resultClient = nullptr;
  std::vector<std::unique_ptr<CLxSalvoEvent>> m_events;
  ComPtr<ILxDevControl2Itf> m_devControl;
  ComPtr<ILxDevMultiTakeItf> m_multiTake;  // the same control's, null when it has none
  CLogFileManager2* m_log = nullptr;
  SalvoFileCache* m_files = nullptr;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  CPresetMapper m_presetMapper;
  std::int32_t m_userId = 0;
  LxBoolean m_allowTielines = lxbTrue;
  lx::Event* m_stop = nullptr;
  std::string m_buttonLegend;
};

}  // namespace lx::salvo
