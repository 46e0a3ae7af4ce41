// The three ways of polling a router, one per capability of its plug-in: blocks of outputs
// level by level, all levels of one output at a time, or only the changes the router reports.
#pragma once

#include <map>

#include "Rtr.h"

class CRtrWithSingleLvlControl final : public CRtr {
 public:
  using CRtr::CRtr;

 protected:
  LxStatus PerformBackgroundStatus() override;
  LxStatus PerformStbyBackgroundStatus() override;
  LxStatus PerformGetStateOfAllLevels() override;
  void OnLevelsReady() override;

 private:
  // Where a pass over the levels' outputs has got to.
  struct PollCursor {
    std::size_t levelIndex = 0;
    std::int32_t nextOutput = 0;
  };
  void Reset(PollCursor& cursor) const;
  std::int32_t BlockSize(const PollCursor& cursor, bool clip);
  // True when the pass wrapped round to the first level.
  bool Advance(PollCursor& cursor, std::int32_t n) const;

  PollCursor m_active;
  PollCursor m_standby;
};

class CRtrWithMultiLvlControl final : public CRtr {
 public:
  using CRtr::CRtr;

 protected:
  LxStatus PerformBackgroundStatus() override;
  LxStatus PerformStbyBackgroundStatus() override { return sLxFeatureNotSupported; }
  LxStatus PerformGetStateOfAllLevels() override;
  void OnLevelsReady() override;

 private:
  LxStatus GetSingleDstXPTStatus(std::int32_t output, bool notify);

  std::map<std::int32_t, std::int32_t> m_skip;
  std::int32_t m_nextOutput = 0;
  std::int32_t m_highest = 0;
  std::int32_t m_lowest = 0;
};

class CRtrWithXPTChangeControl final : public CRtr {
 public:
  using CRtr::CRtr;

 protected:
  LxStatus PerformBackgroundStatus() override { return ReadXPTChanges(false); }
  LxStatus PerformStbyBackgroundStatus() override;
  LxStatus PerformGetStateOfAllLevels() override { return ReadXPTChanges(false); }
  void OnLevelsReady() override;

 private:
  LxStatus ReadXPTChanges(bool onStandby);
};

class CRtrControlPt;

// The router class for the first control point that names the router: all levels of an output
// at once when the plug-in can, else its reported changes when it can, else blocks of outputs.
std::unique_ptr<CRtr> MakeRtrForControlPoint(const CRtrControlPt& controlPoint, std::int32_t routerId,
                                             IUnknown* database, IRtrControllerState* controllerState = nullptr);
