// A level whose commands run through a control point manager on one or two control points with
// fake plug-ins (protocol 7, the own Ethernet routers), without the router's threads: a test
// queues takes and runs the queue itself.
#pragma once

#include <memory>

#include "FakeRtrPlugin.h"
#include "LevelFixture.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrControlPtMgr.h"

namespace rtr_testing {

class ControlFixture {
 public:
  static constexpr std::int32_t kPrimaryId = 901;
  static constexpr std::int32_t kSecondaryId = 902;

  // `configure` runs on each control point's fake hardware before its Initialize.
  explicit ControlFixture(const RtrLvlConfig& config, bool withSecondary = false,
                          const std::function<void(FakeRouterHardware&)>& configure = {});
  ~ControlFixture();

  CRtrPhysLvlStd& Level() { return m_level->Level(); }
  CRtrPhysLvlMC& MCLevel() { return m_level->MCLevel(); }
  CRtrCmdQueue& Queue() { return m_level->Queue(); }
  CRtrState& State() { return m_level->State(); }
  LevelFixture& Fixture() { return *m_level; }
  CRtrControlPtMgr& Manager() { return *m_level->Manager(); }
  FakeControllerState& Controller() { return m_controller; }
  FakeRouterHardware& Primary() { return *m_primaryHw; }
  FakeRouterHardware& Secondary() { return *m_secondaryHw; }
  CRtrControlPt& PrimaryCp() { return *m_primary; }
  CRtrControlPt* SecondaryCp() { return m_secondary.get(); }
  // Runs the queue until it is empty; the status of the last command.
  LxStatus RunQueue();

 private:
  CLogFileManager2 m_cpLog;
  FakeControllerState m_controller;
  std::shared_ptr<FakeRouterHardware> m_primaryHw, m_secondaryHw;
  std::unique_ptr<CRtrControlPt> m_primary, m_secondary;
  std::unique_ptr<LevelFixture> m_level;
};

}  // namespace rtr_testing
