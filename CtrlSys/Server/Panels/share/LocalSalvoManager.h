// CLxLocalSalvoMgr: a salvo recorded on a panel. While recording, every take and lock/protect
// the panel sends is kept as a salvo step; saving writes the steps as salvo <n> ("<n>.svo") in
// the panel's own salvo folder, from which the panel runs it like a system salvo. The route
// builder adds the steps; the panel's salvo keys start, pause, resume, stop and save. Used from
// its panel's calls only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/Salvo/SalvoOperation.h"

namespace lx::panel {

class CLxLocalSalvoMgr {
 public:
  enum State : std::int32_t { kIdle = 0, kRecording = 1, kPaused = 2, kRecorded = 3 };

  virtual ~CLxLocalSalvoMgr() = default;

  // The salvo folder becomes `<panelFolder>localsalvos/` and is created when missing.
  void SetLocalSalvoPath(const std::string& panelFolder);
  const std::string& SalvoFolder() const { return m_folder; }
  // The file of local salvo `number`.
  std::string SalvoPath(std::int32_t number) const;
  // Whether `path` names a file directly in the salvo folder. Salvo rows come from the panel's
  // local file, so only such a file is ever deleted, whatever a row says.
  bool HoldsSalvoFile(const std::string& path) const;

  void StartRecording();
  void PauseRecording() { m_state = kPaused; }
  void ResumeRecording() { m_state = kRecording; }
  void StopRecording() { m_state = m_steps.empty() ? kIdle : kRecorded; }
  void ClearSteps();
  State GetState() const { return m_state; }
  const std::vector<salvo::Operation>& Steps() const { return m_steps; }

  void RecordTake(std::int32_t destinationDevice, const std::vector<LxDevTakeData2>& takes);
  void RecordLockProtect(const std::vector<LxLPRSetData>& requests);

  // Writes the steps as salvo `number`, replacing its file as a whole (a crash leaves the old
  // salvo or the new one), and sets *path to the file. Without steps nothing is written. The
  // steps are kept when the file cannot be written, so that the save can be tried again; false
  // then.
  bool SaveSalvo(std::int32_t number, std::string* path);

 private:
  std::string m_folder;
  std::vector<salvo::Operation> m_steps;
  State m_state = kIdle;
};

}  // namespace lx::panel
