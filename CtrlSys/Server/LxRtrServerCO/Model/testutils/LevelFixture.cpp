/*
 * Builds a level with the state, command queue and log it depends on, and takes them down in a set
 * order. The constructor opens the log and marks the router initialised, active and online before
 * it creates and configures the level. The destructor cancels queued commands, destroys the level,
 * waits for pending saves and closes the log last.
 */
#include "LevelFixture.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Model/SavedStateFile.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace rtr_testing {

namespace {

// The process ID separates test programs running at once, the counter separates fixtures within
// one.
std::filesystem::path NewLogPath() {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("lx-rtr-level-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".log");
}

}  // namespace

LevelFixture::LevelFixture(const RtrLvlConfig& config, const ManagerFactory& makeManager)
    : m_logPath(NewLogPath()),
      m_state(config.routerId, nullptr, &m_log, &m_controller, true),
      m_manager(makeManager ? makeManager(&m_log, &m_state) : nullptr),
      m_queue(&m_log, &m_state, m_manager.get()) {
  m_log.OpenLog(CModuleVersionInfo(), "RTRTEST", m_logPath.string(), llmLxVerboseDebug);
  m_state.SetInitialized(true);
  m_state.SetActive(true);
  m_state.SetOnline(true, lxrpVirtual);
  // Level number 1 gets ID 101.
  const std::int32_t levelId = 100 + config.levelNumber;
  if (config.signalType == CRtrLvlInfo::kMachineControlSignalType)
    m_level = std::make_unique<CRtrPhysLvlMC>(levelId, &m_log, &m_state, &m_queue);
  else
    m_level = std::make_unique<CRtrPhysLvlStd>(levelId, &m_log, &m_state, &m_queue);
  m_level->Configure(config, &m_sink, config.routerId);
}

LevelFixture::~LevelFixture() {
  // Queued commands go first, while the level still exists.
  m_queue.CancelAll();
  m_level.reset();
  // The saved-state files' writer threads are idle once a test's level goes: one still writing
  // when the program ends would read the registry while its statics are destroyed.
  rtr_saved_state::WaitUntilAllSaved();
  m_log.CloseLogFile(true);
}

std::string LevelFixture::LogText() {
  // The file is read through a separate stream, which sees just what has been flushed.
  m_log.FlushLogFile();
  std::ifstream in(m_logPath);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace rtr_testing
