// A level on a router that is initialised, active and online, without threads: for tests of
// ports, rules and the building of commands. The configuration's signal type picks the level
// class (2 machine control, else standard). Its log goes to a file of its own that
// the test can read.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FakeModelServices.h"
#include "Model/RtrCmdQueue.h"
#include "Model/RtrControlPtMgr.h"
#include "Model/RtrPhysLvlMC.h"
#include "Model/RtrPhysLvlStd.h"
#include "Model/RtrState.h"
#include "Utilities/Log/LogFileManager2.h"

namespace rtr_testing {

class LevelFixture {
 public:
  using ManagerFactory = std::function<std::unique_ptr<CRtrControlPtMgr>(CLogFileManager2*, CRtrState*)>;
  // With a factory, the level's commands run through the manager it makes.
  explicit LevelFixture(const RtrLvlConfig& config, const ManagerFactory& makeManager = {});
  ~LevelFixture();

  CRtrPhysLvlStd& Level() { return dynamic_cast<CRtrPhysLvlStd&>(*m_level); }
  CRtrPhysLvlMC& MCLevel() { return dynamic_cast<CRtrPhysLvlMC&>(*m_level); }
  CRtrState& State() { return m_state; }
  CRtrCmdQueue& Queue() { return m_queue; }
  CRtrControlPtMgr* Manager() { return m_manager.get(); }
  FakePortChangeSink& Sink() { return m_sink; }
  CLogFileManager2& Log() { return m_log; }
  // Everything logged so far.
  std::string LogText();

 private:
  std::filesystem::path m_logPath;
  CLogFileManager2 m_log;
  FakeControllerState m_controller;
  CRtrState m_state;
  std::unique_ptr<CRtrControlPtMgr> m_manager;
  CRtrCmdQueue m_queue;
  FakePortChangeSink m_sink;
  std::unique_ptr<CRtrPhysLvl> m_level;
};

}  // namespace rtr_testing
