// The takes of a machine-control level: a take joins two ports. The router answers with the
// ports it changed, or, on a KM4471 card, takes the card's own commands and may have the roles
// of source and destination reversed.
#pragma once

#include "RtrCommand.h"

class CRtrPhysLvlMC;

class CRtrCommandSetMCXPT : public CRtrCommandSetXPT {
 public:
  CRtrCommandSetMCXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                      std::int32_t input, std::int32_t output, CRtrPhysLvlMC* level);
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;

 protected:
  CRtrCommandSetMCXPT(CLogFileManager2* log, const char* description, std::int32_t user, std::int32_t dstDevice,
                      const LxDevTakeData2& take, std::int32_t input, std::int32_t output, CRtrPhysLvlMC* level);

  // The two ends of the take as sent to the router.
  struct Ends {
    std::int32_t input, output;
    LxDevIDAndVLID source, destination;
  };
  // 25 (after the invalid-data report) without a control point or level.
  bool CheckMCInputs(CRtrControlPt* controlPoint) const;
  // `sent`: the ends as the router was given them.
  void InvalidateRejectedPorts(LxStatus status, const Ends& sent) const;

  const Ends m_ends;
  CRtrPhysLvlMC* const m_mcLevel;
};

class CRtrCommandSetKM4471MCXPT final : public CRtrCommandSetMCXPT {
 public:
  CRtrCommandSetKM4471MCXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice,
                            const LxDevTakeData2& take, std::int32_t input, std::int32_t output, CRtrPhysLvlMC* level,
                            bool reverseSrcDst);
  LxStatus Execute(CRtrControlPt* controlPoint) override;

 private:
  const bool m_reverseSrcDst;
};
