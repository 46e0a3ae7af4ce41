/*
 * Sends a machine-control take to the router and joins the two ports in the level's model once the
 * router has accepted it. Both commands check their inputs, send, update the model on success,
 * report the result and mark a rejected port invalid. The general command takes the roles from the
 * changes the router returns, the KM4471 one from the take's flag and the card's reversal.
 */
#include "RtrMCCommands.h"

#include <utility>

#include "RtrControlPt.h"
#include "RtrPhysLvlMC.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// cMCRouterFlag: 0 the destination is the master, 1 the source is, 2 a broadcast.
constexpr std::int32_t kSourceIsMaster = 1;
constexpr std::int32_t kBroadcast = 2;

}  // namespace

CRtrCommandSetMCXPT::CRtrCommandSetMCXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice,
                                         const LxDevTakeData2& take, std::int32_t input, std::int32_t output,
                                         CRtrPhysLvlMC* level)
    : CRtrCommandSetMCXPT(log, "Machine Control Take command", user, dstDevice, take, input, output, level) {}

// Lets a derived take give its own description. m_ends keeps both ends as they were asked for.
CRtrCommandSetMCXPT::CRtrCommandSetMCXPT(CLogFileManager2* log, const char* description, std::int32_t user,
                                         std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                                         std::int32_t output, CRtrPhysLvlMC* level)
    : CRtrCommandSetXPT(log, description, user, dstDevice, take, input, output, level),
      m_ends{input, output, {take.lSrcDevID, take.lSrcVLID}, {dstDevice, take.lDstVLID}},
      m_mcLevel(level) {}

// Execute uses both pointers without a further test, so it must stop when this returns false.
bool CRtrCommandSetMCXPT::CheckMCInputs(CRtrControlPt* controlPoint) const {
  if (controlPoint && m_mcLevel) return true;
  ReportInvalidData();
  return false;
}

// Goes by the numbers as sent: if input 3 and output 8 went out swapped, sLxInvalidDst makes port
// 3 invalid as an output.
void CRtrCommandSetMCXPT::InvalidateRejectedPorts(LxStatus status, const Ends& sent) const {
  if (status == sLxInvalidDst) m_mcLevel->SetOutputValid(sent.output, false);
  if (status == sLxInvalidSrc) m_mcLevel->SetInputValid(sent.input, false);
}

void CRtrCommandSetMCXPT::Describe(std::ostream& out) const {
  DescribeLevel(out, m_levelNumber);
  DescribeInput(out, m_ends.input, m_ends.source.lDevID, m_ends.source.lVLID);
  DescribeOutput(out, m_ends.output, m_ends.destination.lDevID, m_ends.destination.lVLID);
  DescribeUser(out, m_user);
  out << ", TakeMode = " << m_take.eTakeMode;
  if (m_take.oTakeFlags.cMCRouterFlag == kSourceIsMaster) out << ", SrcIsMaster";
  if (m_take.oTakeFlags.cMCRouterFlag == kBroadcast) out << ", Machine Control broadcast take";
}

LxStatus CRtrCommandSetMCXPT::Execute(CRtrControlPt* controlPoint) {
  if (!CheckMCInputs(controlPoint)) return sLxInvalidArgument;
  const std::int32_t flag = m_take.oTakeFlags.cMCRouterFlag;
  std::vector<LxOutputXPT> changes;
  LxStatus status = sLxSuccess;
  try {
    status = controlPoint->SetMCXPTAndReturnChanges(m_take.eTakeMode, m_user, m_levelNumber, m_input, m_output, flag,
                                                    changes);
  } catch (...) {
    Log(llmLxErrors,
        lx::CaughtExceptionLine("CRtrCommandSetMCXPT::Execute() calling CRtrControlPt::SetMCXPTAndReturnChanges()"));
    // An exception becomes an ordinary failure: the model stays as it was and the result is still
    // reported.
    status = sLxUnknownSWError;
  }
  // The flag is handed on as the join mode, so its values and those of MCJoin have to agree. The
  // mode decides the roles when the router returned no changes.
  if (status == sLxSuccess)
    m_mcLevel->ApplyMCXPTChanges({m_ends.source, m_ends.destination, m_input, m_output, flag}, changes);
  ReportResult(status);
  InvalidateRejectedPorts(status, m_ends);
  return status;
}

CRtrCommandSetKM4471MCXPT::CRtrCommandSetKM4471MCXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice,
                                                     const LxDevTakeData2& take, std::int32_t input,
                                                     std::int32_t output, CRtrPhysLvlMC* level, bool reverseSrcDst)
    : CRtrCommandSetMCXPT(log, "KM4471 Machine Control Take command", user, dstDevice, take, input, output, level),
      m_reverseSrcDst(reverseSrcDst) {}

LxStatus CRtrCommandSetKM4471MCXPT::Execute(CRtrControlPt* controlPoint) {
  if (!CheckMCInputs(controlPoint)) return sLxInvalidArgument;
  const std::int32_t flag = m_take.oTakeFlags.cMCRouterFlag;
  // Holds for a broadcast only; an ordinary take that succeeds replaces it below.
  std::int32_t mode = MCJoin::kReceiveOnly;
  // The ends as sent, worked out afresh on every run: a failover runs the command again.
  Ends sent = m_ends;
  LxStatus status = sLxSuccess;
  try {
    if (flag == kBroadcast) {
      status = controlPoint->KM4471SetBroadcastXPT(m_user, m_levelNumber, sent.input, sent.output);
    } else {
      // The card takes the master as its output unless its roles are reversed.
      if ((flag == kSourceIsMaster) == m_reverseSrcDst) {
        // With input 3, output 8, flag 0 and no reversal the ends are swapped: the master, port 8,
        // is sent as the input and port 3 as the output. With reversal the same take goes out
        // unswapped, with the master as the output.
        std::swap(sent.input, sent.output);
        std::swap(sent.source, sent.destination);
      }
      status = controlPoint->SetOutputXPT(m_take.eTakeMode, m_user, m_levelNumber, sent.input, sent.output);
      // Tells the role of the port sent as the output, which SetMCXPTByNumber makes port one: the
      // slave normally, the master on a reversed card.
      mode = m_reverseSrcDst ? MCJoin::kFirstIsMaster : MCJoin::kFirstIsSlave;
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrCommandSetKM4471MCXPT::Execute() calling the control point"));
    status = sLxUnknownSWError;
  }
  // The join takes the ends as sent, because `mode` describes that order; with m_ends a swapped
  // take would get its roles the wrong way round.
  if (status == sLxSuccess)
    m_mcLevel->SetMCXPTByNumber({sent.source, sent.destination, sent.input, sent.output, mode});
  ReportResult(status);
  InvalidateRejectedPorts(status, sent);
  return status;
}
