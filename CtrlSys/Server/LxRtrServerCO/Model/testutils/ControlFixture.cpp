/*
 * Builds a level whose queued commands go through a control point manager to fake router hardware.
 * The constructor sets up the hardware, then the control points, then the level, as each needs the
 * one before.
 */
#include "ControlFixture.h"

namespace rtr_testing {

ControlFixture::ControlFixture(const RtrLvlConfig& config, bool withSecondary,
                               const std::function<void(FakeRouterHardware&)>& configure) {
  RegisterFakeRtrPlugin(CLSID_LxRtrProtocolLxEthernetImpl);
  // Hardware is looked up by id, so dropping both entries first gives this fixture fresh ones.
  FakeRouterHardware::Forget(kPrimaryId);
  FakeRouterHardware::Forget(kSecondaryId);
  m_primaryHw = FakeRouterHardware::For(kPrimaryId);
  m_secondaryHw = FakeRouterHardware::For(kSecondaryId);
  // Both are configured even without a secondary control point.
  for (FakeRouterHardware* hw : {m_primaryHw.get(), m_secondaryHw.get()}) {
    hw->offersEthernetMarker = true;
    if (configure) configure(*hw);
  }
  m_primary = std::make_unique<CRtrControlPt>(kPrimaryId, "E1,10.0.0.1", "primary", lxrpLxep, &m_cpLog);
  m_primary->Initialize(llmLxErrors);
  if (withSecondary) {
    m_secondary = std::make_unique<CRtrControlPt>(kSecondaryId, "E1,10.0.0.2", "secondary", lxrpLxep, &m_cpLog);
    m_secondary->Initialize(llmLxErrors);
  }
  m_level = std::make_unique<LevelFixture>(config, [this](CLogFileManager2* log, CRtrState* state) {
    auto manager = std::make_unique<CRtrControlPtMgr>(log, state, &m_controller);
    manager->SetPrimaryControlPoint(m_primary.get());
    if (m_secondary) manager->SetSecondaryControlPoint(m_secondary.get());
    return manager;
  });
}

// The level's manager holds raw pointers to the control points, so it goes first.
ControlFixture::~ControlFixture() { m_level.reset(); }

LxStatus ControlFixture::RunQueue() {
  // An empty queue gives success; a later command's status overwrites an earlier failure.
  LxStatus status = sLxSuccess;
  while (!Queue().IsEmpty()) status = Queue().ExecuteFirstCommandInQueue();
  return status;
}

}  // namespace rtr_testing
