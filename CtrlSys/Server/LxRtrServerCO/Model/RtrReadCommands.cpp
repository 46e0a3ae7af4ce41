/*
 * Runs each read on the control point it is handed, leaves the answer in the command or in the
 * caller's vectors, and reports the outcome. Every Execute turns away a null control point before
 * touching earlier results. Reads of a block of outputs share one Execute in the template, which
 * calls the subclass's Read for the actual request.
 */
#include "RtrReadCommands.h"

#include "RtrControlPt.h"

LxStatus CRtrCommandGetMultiLevelOutputXPT::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  const LxStatus status = controlPoint->GetMultiLevelOutputXPT(m_output, m_entries);
  ReportReadResult(status);
  return status;
}

void CRtrCommandGetMultiLevelOutputXPT::Describe(std::ostream& out) const { out << ", Port # = " << m_output; }

LxStatus CRtrCommandGetXPTUpdates::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  const LxStatus status = controlPoint->GetXPTChanges(m_outputs, m_entries);
  ReportReadResult(status);
  return status;
}

LxStatus CRtrCommandGetPhysLvlInfo::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  // Reset so that a failed second read does not leave the ranges of the first one for Describe and
  // GetInfo.
  m_info = {};
  const LxStatus status = controlPoint->GetPhysLvlInfoFromRtr(m_levelNumber, m_info);
  // These two statuses skip ReportReadResult but are still returned, so the caller has to handle
  // them.
  if (status != sLxFeatureNotSupported && status != sLxNotActive) ReportReadResult(status);
  return status;
}

void CRtrCommandGetPhysLvlInfo::Describe(std::ostream& out) const {
  DescribeLevel(out, m_levelNumber);
  out << ", Input Range " << m_info.lInputStart << " - " << m_info.lInputEnd << ", Output Range "
      << m_info.lOutputStart << " - " << m_info.lOutputEnd;
}

LxStatus CRtrCommandGetKM4471ReverseSrcDstFlag::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  m_reverse = false;
  const LxStatus status = controlPoint->KM4471GetReverseSrcDstFlagFromRtr(m_levelNumber, m_reverse);
  // Only the unsupported feature is exempt here; unlike in the level info read, sLxNotActive is
  // reported.
  if (status != sLxFeatureNotSupported) ReportReadResult(status);
  return status;
}

void CRtrCommandGetKM4471ReverseSrcDstFlag::Describe(std::ostream& out) const {
  DescribeLevel(out, m_levelNumber);
  out << ", KM4471 Reverse Src/Dst flag is " << (m_reverse ? ", set" : ", not set");
}

LxStatus CRtrCommandGetOutputXPTAndLPRChanges::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  const LxStatus status = controlPoint->GetXPTAndLPRChanges(m_levelNumber, m_outputs, m_entries);
  ReportReadResult(status);
  return status;
}

void CRtrCommandGetOutputXPTAndLPRChanges::Describe(std::ostream& out) const { DescribeLevel(out, m_levelNumber); }

template <typename T>
LxStatus CRtrCommandGetXPTsTemplate<T>::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  // Running the command again replaces the earlier answers instead of adding to them.
  m_answers.clear();
  LxStatus status = sLxSuccess;
  try {
    status = Read(*controlPoint, m_answers);
  } catch (const std::bad_alloc&) {
    // Drops a partly filled list, so sLxMemoryError always comes with no answers. Other exceptions
    // pass through to the caller.
    m_answers.clear();
    status = sLxMemoryError;
  }
  // "Not active" is no failure of the router: the control point or controller is not the one
  // to read it (the manager deals with a standby card).
  if (status == sLxNotActive) return status;
  ReportReadResult(status);
  return status;
}

template <typename T>
void CRtrCommandGetXPTsTemplate<T>::Describe(std::ostream& out) const {
  DescribeLevel(out, m_levelNumber);
  out << ", Start Output # = " << m_first << ", Number of Outputs = " << m_count;
}

// The template's member bodies are visible only in this source file, so a new answer type needs
// its own instantiation here or its users fail to link.
template class CRtrCommandGetXPTsTemplate<LxOutputXPT>;
template class CRtrCommandGetXPTsTemplate<LxOutputXPTAndLPR>;
template class CRtrCommandGetXPTsTemplate<LxKM4471MCXPT>;

LxStatus CRtrCommandGetOutputXPTs::Read(CRtrControlPt& controlPoint, std::vector<LxOutputXPT>& answers) {
  return controlPoint.GetOutputXPTs(LevelNumber(), First(), Count(), answers);
}

LxStatus CRtrCommandGetOutputXPTsAndLPRs::Read(CRtrControlPt& controlPoint, std::vector<LxOutputXPTAndLPR>& answers) {
  return controlPoint.GetOutputXPTsAndLPRs(LevelNumber(), First(), Count(), answers);
}

LxStatus CRtrCommandGetKM4471XPTs::Read(CRtrControlPt& controlPoint, std::vector<LxKM4471MCXPT>& answers) {
  return controlPoint.KM4471GetMCXPTs(LevelNumber(), First(), Count(), answers);
}
