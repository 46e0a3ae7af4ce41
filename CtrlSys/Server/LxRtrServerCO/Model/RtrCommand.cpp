/*
 * Carries out the commands a router's queue hands over: single takes, batches of takes, chops,
 * locks and logical sources. An Execute checks what it was given, asks the control point where the
 * router has to act, and reports the outcome to the log. The level model follows the router: a
 * standard take, chop or output lock enters it only after a success, and an invalid-destination
 * answer marks the output invalid. A batch may end in two steps, Execute sending the takes and
 * CompleteSaved finishing them once their saves are settled; Answer then passes each take its own
 * status.
 */
#include "RtrCommand.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

#include "RtrControlPt.h"
#include "RtrPhysLvl.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

// ---- the base: the one form of every outcome line ----

bool CRtrCommand::LogAccepts(LxLocalLogMode level) const { return m_log && m_log->IsLevelEnabled(level); }

void CRtrCommand::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text);
}

// The level is tested before the text is built, so Describe, which differs from command to
// command, costs nothing for a line that would not be logged.
void CRtrCommand::LogWithText(LxLocalLogMode level, const std::string& text) const {
  if (!LogAccepts(level)) return;
  std::ostringstream out;
  out << text << ' ' << m_description << '.';
  Describe(out);
  Log(level, out.str());
}

void CRtrCommand::LogWithTextAndStatus(LxLocalLogMode level, LxStatus status, const std::string& text) const {
  if (!LogAccepts(level)) return;
  std::ostringstream out;
  out << text << ' ' << m_description << '.';
  Describe(out);
  out << ", Status = " << status;
  Log(level, out.str());
}

// `level` counts for a success only; a failure is logged as an error whatever level the caller
// passed.
void CRtrCommand::ReportOutcome(LxLocalLogMode level, LxStatus status) {
  if (status != sLxSuccess) LogWithTextAndStatus(llmLxErrors, status, "Router has failed to execute");
  else LogWithText(level, "Router has successfully executed");
}

void CRtrCommand::ReportInvalidData() const {
  if (LogAccepts(llmLxErrors))
    Log(llmLxErrors, std::string("SW Error: Attempt to perform") + m_description + " with invalid data.");
}

// The device and VLID are written only when both are nonzero: input 5 with device 12 and VLID 0
// gives just ", Input # = 5".
void CRtrCommand::DescribeInput(std::ostream& out, std::int32_t input, std::int32_t device, std::int32_t vlid) {
  out << ", Input # = " << input;
  if (device != 0 && vlid != 0) out << "  SrcDevID = " << device << ", SrcVLID = " << vlid;
}

void CRtrCommand::DescribeOutput(std::ostream& out, std::int32_t output, std::int32_t device, std::int32_t vlid) {
  out << ", Output # = " << output;
  if (device != 0 && vlid != 0) out << "  DstDevID = " << device << ", DstVLID = " << vlid;
}

void CRtrCommand::DescribeUser(std::ostream& out, std::int32_t user) { out << ",  UserID = " << user; }

void CRtrCommand::DescribeLevel(std::ostream& out, std::int32_t levelNumber) {
  out << "  Physical Level Number = " << levelNumber;
}

// ---- takes ----

CRtrCommandSetXPT::CRtrCommandSetXPT(CLogFileManager2* log, const char* description, std::int32_t user,
                                     std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                                     std::int32_t output, CRtrPhysLvl* level)
    : CRtrCommand(log, description),
      m_user(user),
      m_take(take),
      m_dstDevice(dstDevice),
      m_input(input),
      m_output(output),
      m_levelNumber(level ? level->GetLevelNumber() : -1),
      m_level(level) {}

LxShareRtrXPT CRtrCommandSetXPT::GetShareXPT() const {
  return {static_cast<std::uint32_t>(m_levelNumber), static_cast<std::uint32_t>(m_user),
          static_cast<std::uint32_t>(m_input), static_cast<std::uint32_t>(m_output)};
}

void CRtrCommandSetXPT::Describe(std::ostream& out) const {
  DescribeLevel(out, m_levelNumber);
  DescribeInput(out, m_input, m_take.lSrcDevID, m_take.lSrcVLID);
  DescribeOutput(out, m_output, m_dstDevice, m_take.lDstVLID);
  DescribeUser(out, m_user);
  out << ", TakeMode = " << m_take.eTakeMode;
}

// A failed take is also passed to its output port, if the level has one by that number. Sync takes
// are left out, and so is a take without a level, which has no port to look up.
void CRtrCommandSetXPT::ReportResult(LxStatus status) {
  CRtrCommand::ReportResult(status);
  if (status == sLxSuccess || IsSyncTake() || !m_level) return;
  if (CRtrPortOut* output = m_level->GetOutputPort(m_output)) output->NotifyRefusedTake(status);
}

bool CRtrCommandSetXPT::AnswersWhenMade() const { return m_level && m_level->Info().answersWhenMade; }

// Writes `status` only when it returns false; on true the caller's value stands.
bool CRtrCommandSetXPT::CheckInputs(CRtrControlPt* controlPoint, LxStatus& status) const {
  if (controlPoint && m_level) return true;
  ReportInvalidData();
  status = sLxInvalidArgument;
  return false;
}

// Only sLxInvalidDst speaks about the output itself; other failures leave its validity as it was.
// The level is used unchecked, so CheckInputs must have passed before.
void CRtrCommandSetXPT::InvalidateRejectedOutput(LxStatus status) const {
  if (status == sLxInvalidDst) m_level->SetOutputValid(m_output, false);
}

LxStatus CRtrCommandSetStandardXPT::Execute(CRtrControlPt* controlPoint) {
  LxStatus status = sLxSuccess;
  if (!CheckInputs(controlPoint, status)) return status;
  try {
    status = controlPoint->SetOutputXPT(m_take.eTakeMode, m_user, m_levelNumber, m_input, m_output);
  } catch (...) {
    Log(llmLxErrors,
        lx::CaughtExceptionLine("CRtrCommandSetStandardXPT::Execute() calling CRtrControlPt::SetOutputXPT()"));
    // The router never confirmed the take: the model must not show it.
    status = sLxUnknownSWError;
  }
  // The router has made the take by now, so an exception while the model is updated is logged but
  // does not turn the status into a failure.
  if (status == sLxSuccess) {
    try {
      m_level->SetXPT(GetSourceDevice(), m_input, m_output, sLxSuccess, true);
    } catch (...) {
      Log(llmLxErrors, lx::CaughtExceptionLine("CRtrCommandSetStandardXPT::Execute() calling CRtrPhysLevel::SetXPT()"));
    }
  }
  if (!IsSyncTake()) ReportResult(status);
  InvalidateRejectedOutput(status);
  return status;
}

// Differs from the standard take in three ways: a success does not set the crosspoint in the level
// here, a sync take is reported too, and an exception from the control point leaves this method
// instead of becoming a status.
LxStatus CRtrCommandSetChangeControlXPT::Execute(CRtrControlPt* controlPoint) {
  LxStatus status = sLxSuccess;
  if (!CheckInputs(controlPoint, status)) return status;
  status = controlPoint->SetOutputXPT(m_take.eTakeMode, m_user, m_levelNumber, m_input, m_output);
  ReportResult(status);
  InvalidateRejectedOutput(status);
  return status;
}

// ---- batch ----

bool CRtrCommandSetXPTBatch::AddToBatch(std::unique_ptr<CRtrCommand>& command) {
  // On a failed cast `command` still owns its object, and the queue relies on that to put it back
  // at its head. On success the batch owns the take and `command` is empty.
  auto* take = dynamic_cast<CRtrCommandSetStandardXPT*>(command.get());
  if (!take) return false;
  command.release();
  m_takes.emplace_back(take);
  return true;
}

void CRtrCommandSetXPTBatch::Describe(std::ostream& out) const {
  out << " taking batch of " << m_takes.size() << " take commands";
}

bool CRtrCommandSetXPTBatch::AnyAnswersWhenMade() const {
  return std::any_of(m_takes.begin(), m_takes.end(), [](const auto& take) { return take->AnswersWhenMade(); });
}

LxStatus CRtrCommandSetXPTBatch::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  // The batch can be executed more than once; statuses left from an earlier run would otherwise be
  // given out by Answer.
  m_ended.clear();
  // The earlier sending is settled first because a new one would overwrite its call number and its
  // statuses.
  if (m_saver) CompleteSaved(std::chrono::milliseconds(0));  // an execution again (on the other control point)
  if (!controlPoint->SupportsBatch()) {
    // Without batch support each take runs, updates the model and reports by itself. The batch
    // then returns success even if a take failed; the single results are in m_ended, in the order
    // of m_takes.
    for (auto& take : m_takes) m_ended.push_back(take->Execute(controlPoint));
    return sLxSuccess;
  }
  // Deferring needs both a control point that offers it and at least one take that answers once
  // made; otherwise the call that includes the saves is used.
  const bool deferSaves = controlPoint->DefersSaves() && AnyAnswersWhenMade();
  const std::string count = std::to_string(m_takes.size());
  Log(llmLxTransactions, "Beginning batched take command with " + count + " commands.");
  std::vector<LxShareRtrXPT> shares;
  shares.reserve(m_takes.size());
  for (const auto& take : m_takes) shares.push_back(take->GetShareXPT());
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxSuccess;
  // Stays 0 unless the deferred call sets it; 0 means that no saves are outstanding and the takes
  // can be finished at once.
  std::int32_t call = 0;
  try {
    overall = deferSaves ? controlPoint->SetOutputXPTsUnsaved(shares, statuses, call)
                         : controlPoint->SetOutputXPTs(shares, statuses);
  } catch (...) {
    Log(llmLxErrors,
        lx::CaughtExceptionLine("CRtrCommandSetXPTBatch::Execute() calling CRtrControlPt::SetOutputXPTs()"));
    overall = sLxUnknownSWError;
  }
  // A plug-in that answered fewer statuses, or threw, confirmed none of the missing entries.
  statuses.resize(m_takes.size(), overall == sLxSuccess ? sLxUnknownSWError : overall);
  // With saves outstanding the router's statuses are only put aside: the model is not changed and
  // no take is reported until CompleteSaved runs.
  if (deferSaves && call != 0) {
    m_saver = controlPoint->UnsavedTakesItf();
    m_call = call;
    m_unsaved = std::move(statuses);
    if (m_saver) return overall;
  }
  Finish(std::move(statuses));
  return overall;
}

// The second half of a batch with deferred saves. It does nothing when no saves are outstanding,
// so calling it again after it has finished changes nothing.
void CRtrCommandSetXPTBatch::CompleteSaved(std::chrono::milliseconds wait) {
  if (!m_saver) return;
  LxStatus saved = sLxFailedFileIO;
  // The count is 64 bits wide and the interface takes 32, so a wait above INT32_MAX milliseconds
  // (nearly 25 days) is cut to that limit instead of wrapping to a negative number.
  const auto waitMsec = static_cast<std::int32_t>(std::min<std::int64_t>(wait.count(), INT32_MAX));
  // A copy is handed out to be overwritten; m_unsaved keeps the router's own answers for the
  // length check and for the fallback below.
  std::vector<LxStatus> statuses = m_unsaved;
  // Each take answers its own save: a level whose save reached the disk keeps its takes made.
  // A call that failed, or an answer of another length, tells nothing of any take.
  if (FAILED(m_saver->WaitTakesSaved(m_call, waitMsec, &statuses, &saved)) || statuses.size() != m_unsaved.size()) {
    statuses = std::move(m_unsaved);
    // Only successes are downgraded, so a refusal keeps its reason: success and sLxInvalidDst
    // become sLxFailedFileIO and sLxInvalidDst.
    for (LxStatus& status : statuses) {
      if (status == sLxSuccess) status = sLxFailedFileIO;  // not known to be on disk: never told made
    }
  }
  m_saver = nullptr;
  m_unsaved.clear();
  Finish(std::move(statuses));
}

void CRtrCommandSetXPTBatch::Finish(std::vector<LxStatus> statuses) {
  // The takes' records queue together for the subscribers, under the port lock of their router,
  // which orders them beside the records of other threads.
  std::unique_lock<std::recursive_mutex> ports;
  std::optional<rtr_change_batch::RecordGroup> records;  // ends before the lock goes
  for (std::size_t i = 0; i < m_takes.size(); ++i) {
    CRtrCommandSetStandardXPT& take = *m_takes[i];
    std::recursive_mutex* lock = take.GetLevel() ? &take.GetLevel()->Info().PortLock() : nullptr;
    // Neighbouring takes with the same port lock share one locking and one record group. For takes
    // under locks A, A and B the switch happens at the first and the third. The open group is
    // ended before its lock is replaced.
    if (ports.mutex() != lock) {
      records.reset();
      ports = lock ? std::unique_lock(*lock) : std::unique_lock<std::recursive_mutex>();
      records.emplace();
    }
    if (statuses[i] == sLxSuccess)
      take.GetLevel()->SetXPT(take.GetSourceDevice(), take.GetInput(), take.GetOutput(), sLxSuccess, true);
    // The model is updated before the report, and each take is treated by its own status, so one
    // refused take does not keep the others out of the model.
    if (!take.IsSyncTake()) take.ReportResult(statuses[i]);
    if (statuses[i] == sLxInvalidDst) take.GetLevel()->SetOutputValid(take.GetOutput(), false);
  }
  // Ended by hand in this order, records and then lock, so that the closing log line is written
  // without the port lock.
  records.reset();
  ports = {};
  m_ended = std::move(statuses);
  Log(llmLxTransactions, "Finished batched take command with " + std::to_string(m_takes.size()) + " commands.");
}

// Matches statuses to takes by position. `status` stands in where no result was recorded, so an
// empty m_ended gives it to every take.
void CRtrCommandSetXPTBatch::Answer(LxStatus status) {
  for (std::size_t i = 0; i < m_takes.size(); ++i) m_takes[i]->Answer(i < m_ended.size() ? m_ended[i] : status);
}

// ---- chop ----

LxStatus CRtrCommandSetChop::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint || !m_level) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  const std::int32_t level = m_level->GetLevelNumber();
  LxStatus status = sLxSuccess;
  // A real chop needs a control point that can do it, a level that is not an MC level and a
  // nonzero interval. If one is missing, the command becomes a plain take of the second input.
  if (controlPoint->SupportsSetOutputChop() && !m_level->IsMCLevel() && m_chop.interval != 0) {
    status = controlPoint->SetOutputChop(m_chop.take.eTakeMode, m_chop.user, level, m_chop.firstInput,
                                         m_chop.secondInput, m_chop.output, m_chop.interval);
    // A control point may claim chop support and still refuse this one; only that refusal leads to
    // the plain take, while any other failure stands as the result.
    if (status == sLxFeatureNotSupported) m_fallback = true;
  } else {
    m_fallback = true;
  }
  // With first input 3, second input 7 and output 12, the fallback puts input 7 on output 12, and
  // the status of this take replaces the chop's refusal.
  if (m_fallback)
    status = controlPoint->SetOutputXPT(m_chop.take.eTakeMode, m_chop.user, level, m_chop.secondInput, m_chop.output);
  // The model shows the second input either way. The status stored with it tells the two apart:
  // sLxSrcChop for a running chop, sLxSuccess for the plain take that replaced it.
  if (status == sLxSuccess) {
    if (m_fallback && m_chop.interval != 0) m_level->DisableChopInterval();
    m_level->SetXPT({m_chop.take.lSrcDevID, m_chop.take.lSrcVLID}, m_chop.secondInput, m_chop.output,
                    m_fallback ? sLxSuccess : sLxSrcChop, true);
  }
  // Has to come after m_fallback is settled, because Describe words the line by it.
  ReportResult(status);
  if (status == sLxInvalidDst) m_level->SetOutputValid(m_chop.output, false);
  return status;
}

bool CRtrCommandSetChop::AnswersWhenMade() const { return m_level && m_level->Info().answersWhenMade; }

void CRtrCommandSetChop::Describe(std::ostream& out) const {
  DescribeLevel(out, m_level ? m_level->GetLevelNumber() : -1);
  // After a fallback the first input was never taken, so it is left out of the line and a note at
  // the end tells what was attempted instead.
  if (!m_fallback) {
    out << ", Input 1 is # = " << m_chop.firstInput;
    if (m_chop.firstSource.lDevID > 0 && m_chop.firstSource.lVLID > 0)
      out << "  Src1DevID = " << m_chop.firstSource.lDevID << ", Src1VLID = " << m_chop.firstSource.lVLID;
  }
  out << ", Input 2 is # = " << m_chop.secondInput;
  if (m_chop.take.lSrcDevID > 0 && m_chop.take.lSrcVLID > 0)
    out << "  Src2DevID = " << m_chop.take.lSrcDevID << ", Src2VLID = " << m_chop.take.lSrcVLID;
  DescribeOutput(out, m_chop.output, m_chop.dstDevice, m_chop.take.lDstVLID);
  DescribeUser(out, m_chop.user);
  out << ", TakeMode = " << m_chop.take.eTakeMode;
  if (m_fallback) out << "Router does not support Chop, attempted take of 2nd source -> dest instead. ";
}

// ---- lock/protect and logical source ----

bool CRtrCommandPortLPR::CheckInputs(CRtrControlPt* controlPoint) const {
  if (controlPoint && m_level) return true;
  ReportInvalidData();
  return false;
}

void CRtrCommandPortLPR::Describe(std::ostream& out) const {
  DescribeLevel(out, m_level ? m_level->GetLevelNumber() : -1);
  if (m_output) DescribeOutput(out, m_port, 0, 0);
  else DescribeInput(out, m_port, 0, 0);
  out << "  LPR operation = " << m_lpr.eState;
  DescribeUser(out, m_lpr.lUserID);
}

// The control point is required but not used: an input's lock is set in the level model only,
// without asking the router.
LxStatus CRtrCommandSetInputLPR::Execute(CRtrControlPt* controlPoint) {
  if (!CheckInputs(controlPoint)) return sLxInvalidArgument;
  return ExecuteInServer();
}

// Does not check the level itself, so a caller that comes here directly must have one set.
LxStatus CRtrCommandSetInputLPR::ExecuteInServer() {
  m_level->SetInputLPR(m_lpr, m_port);
  ReportResult(sLxSuccess);
  return sLxSuccess;
}

LxStatus CRtrCommandSetOutputLPR::Execute(CRtrControlPt* controlPoint) {
  if (!CheckInputs(controlPoint)) return sLxInvalidArgument;
  LxStatus status = sLxSuccess;
  // When the lock is not kept in the router, the status stays a success and Finish enters the lock
  // in the model straight away.
  if (m_inRouter) {
    try {
      status = controlPoint->SetOutputLPR(m_level->GetLevelNumber(), m_port, m_lpr);
    } catch (...) {
      Log(llmLxErrors,
          lx::CaughtExceptionLine("CRtrCommandSetOutputLPR::Execute() calling CRtrControlPt::SetOutputLPR()"));
      status = sLxUnknownSWError;
    }
  }
  return Finish(status);
}

LxStatus CRtrCommandSetOutputLPR::ExecuteInServer() { return Finish(sLxSuccess); }

// The common end of both ways to execute. A lock the router refused stays out of the model, while
// an exception from the model is logged and leaves the success standing, as the router already has
// the lock if it was asked.
LxStatus CRtrCommandSetOutputLPR::Finish(LxStatus status) {
  if (status == sLxSuccess) {
    try {
      m_level->SetOutputLPR(m_lpr, m_port);
    } catch (...) {
      Log(llmLxErrors,
          lx::CaughtExceptionLine("CRtrCommandSetOutputLPR::Execute() calling CRtrPhysLvl::SetOutputLPR()"));
    }
  }
  ReportResult(status);
  if (status == sLxInvalidDst) m_level->SetOutputValid(m_port, false);
  return status;
}

LxStatus CRtrCommandSetLogicalSrc::Execute(CRtrControlPt* controlPoint) {
  if (!controlPoint || !m_level) {
    ReportInvalidData();
    return sLxInvalidArgument;
  }
  // The logical source belongs to the input port, so the control point is not used beyond the
  // check. An input the level does not have ends the command with sLxInvalidSrc before any outcome
  // is reported; otherwise the port's own answer is the result.
  CRtrPortAdvIn* port = m_level->GetInputPort(m_data.lInput);
  if (!port) return sLxInvalidSrc;
  const LxStatus status = port->SetLogicalSrc({m_data.eInputPortStatus, m_data.oLogicalSrc, m_data.oLogicalInput});
  ReportResult(status);
  return status;
}

void CRtrCommandSetLogicalSrc::Describe(std::ostream& out) const {
  DescribeLevel(out, m_level ? m_level->GetLevelNumber() : -1);
  out << ", LogicalSrc DevID = " << m_data.oLogicalSrc.lDevID << ", LogicalSrc VLID = " << m_data.oLogicalSrc.lVLID
      << ", LogicalSrc PhysLvlID = " << m_data.oLogicalInput.lPhysLvlID
      << ", LogicalSrc Input = " << m_data.oLogicalInput.lPort << "  Input port status = " << m_data.eInputPortStatus;
}
