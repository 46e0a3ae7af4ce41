// Takes that involve a virtual port: every physical output fed, directly or through a chain, by
// a virtual input is switched in the router to the physical input at the top of its chain.
#include <map>
#include <set>
#include <sstream>

#include "PersistentRtrPort.h"
#include "RtrCommand.h"
#include "RtrControlPt.h"
#include "RtrEcho.h"
#include "RtrPhysLvl.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

using DownstreamMap = std::map<std::int32_t, std::set<std::int32_t>>;

// Follows virtual input v up its chain to the physical input feeding it (or the virtual input
// where the chain has no source yet). Each hop counts.
std::int32_t FollowVirtualChain(const CRtrPhysLvl& level, std::int32_t v, int& counter) {
  // If the pair of virtual input 101 carries virtual input 100, and the pair of 100 carries
  // physical input 5, the walk goes 101, 100, 5 and adds 2 to the counter.
  while (true) {
    auto* input = dynamic_cast<CRtrPortVirtualIn*>(level.GetInputPort(v));
    const CRtrPortVirtualOut* pair = input ? input->GetPair() : nullptr;
    const CRtrPortAdvIn* source = pair ? pair->GetSourcePort() : nullptr;
    // A missing port, pair or source ends the walk at v, which is then still virtual; callers
    // recognise an unfed chain by that.
    if (!source || source->GetPort() == v) return v;
    v = source->GetPort();
    ++counter;
    // A cycle of virtual crosspoints has no top, so the hop limit ends it. The input returned then
    // means nothing, which is why callers look at the counter before they use it.
    if (counter > CRtrCommandSetVirtualXPT::kMaxReentries || !level.Info().IsVirtualInput(v)) return v;
  }
}

// Sorts the outputs fed by virtual input v into physical and virtual ones. Both sets are cleared
// first, so they come back empty when v is missing or not virtual.
void SplitOutputs(const CRtrPhysLvl& level, std::int32_t v, std::set<std::int32_t>& physical,
                  std::set<std::int32_t>& virtualOutputs) {
  physical.clear();
  virtualOutputs.clear();
  const CRtrPortAdvIn* input = level.GetInputPort(v);
  if (!input || !input->IsVirtual()) return;
  std::set<std::int32_t> fed;
  input->CollectOutputNumbers(fed);
  for (std::int32_t n : fed) {
    const CRtrPortOut* output = level.GetOutputPort(n);
    if (!output) continue;
    (output->IsVirtual() ? virtualOutputs : physical).insert(n);
  }
}

// The physical outputs below virtual input v, by the virtual input that feeds them. The walk
// stops once the hops pass the limit, so a cycle of virtual crosspoints ends it.
void CollectDownstream(const CRtrPhysLvl& level, std::int32_t v, int& counter, DownstreamMap& map) {
  // Goes depth first: the physical outputs of v are recorded, then each virtual output leads on to
  // its paired input.
  std::set<std::int32_t> physical, virtualOutputs;
  SplitOutputs(level, v, physical, virtualOutputs);
  if (!physical.empty()) map[v].insert(physical.begin(), physical.end());
  for (std::int32_t w : virtualOutputs) {
    // The counter is shared by the whole walk, so it grows with breadth as well as depth: an input
    // feeding three virtual outputs adds 3 even if nothing lies below them. Past the limit the map
    // is incomplete and must not be acted on.
    if (++counter > CRtrCommandSetVirtualXPT::kMaxReentries) return;
    const auto* output = dynamic_cast<const CRtrPortVirtualOut*>(level.GetOutputPort(w));
    if (output && output->GetPair()) CollectDownstream(level, output->GetPair()->GetPort(), counter, map);
  }
}

// What an output carried before a take changed it, to put back when the take cannot complete.
struct SavedXPT {
  // These defaults stand for an output without a source; SaveXPT leaves input at -1 for it.
  LxDevIDAndVLID device{0, 0};
  std::int32_t input = -1;
  LxStatus status = sLxUnknownPortStatus;
};

// An output that may not be switched keeps what the router carries and shows why.
LxStatus KeepWhatItCarries(CRtrPhysLvl& level, CRtrPortOut& output, LxStatus refusal) {
  // Read before the next line resets it to -1, because SetXPT needs the input the router really
  // carries.
  const std::int32_t actual = output.GetActualInput();
  output.SetActualInputFromRouter(-1);
  level.SetXPT({0, 0}, actual, output.GetPort(), refusal, true);
  return refusal;
}

// Has to run before the take's SetXPT, which replaces the source and status read here.
SavedXPT SaveXPT(const CRtrPortOut& output) {
  SavedXPT saved;
  saved.device = output.GetSourceDevice();
  if (const CRtrPortAdvIn* source = output.GetSourcePort()) saved.input = source->GetPort();
  saved.status = output.StoredStatus();
  return saved;
}

}  // namespace

// With the crosspoint file enabled, a take on a level is answered only when made, whatever the
// base class would say. A failed save shows up only while Execute runs, too late for an answer
// given at queueing.
bool CRtrCommandSetVirtualXPT::AnswersWhenMade() const {
  return (m_level && CPersistentRtrPort::IsFileEnabled()) || CRtrCommandSetXPT::AnswersWhenMade();
}

LxStatus CRtrCommandSetVirtualXPT::Execute(CRtrControlPt* controlPoint) {
  LxStatus status = sLxSuccess;
  if (!CheckInputs(controlPoint, status)) return status;
  try {
    // An exception becomes a status here, so the reporting and the handling of a rejected output
    // below still take place.
    status = Dispatch(controlPoint);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrCommandSetVirtualXPT::Execute()"));
    status = sLxUnknownSWError;
  }
  if (!IsSyncTake()) ReportResult(status);
  InvalidateRejectedOutput(status);
  return status;
}

// Picks the case by which ends are virtual. With neither end virtual nothing is switched and the
// result is sLxSuccess.
LxStatus CRtrCommandSetVirtualXPT::Dispatch(CRtrControlPt* controlPoint) {
  const CRtrLvlInfo& info = m_level->Info();
  const bool virtualIn = info.IsVirtualInput(m_input);
  const bool virtualOut = info.IsVirtualOutput(m_output);
  if (virtualIn && virtualOut) return VirtualToVirtual(controlPoint);
  if (virtualOut) return PhysicalToVirtual(controlPoint);
  if (virtualIn) return VirtualToPhysical(controlPoint);
  return sLxSuccess;
}

namespace {

void LogAndEcho(CLogFileManager2* log, LxLocalLogMode level, const std::string& text) {
  if (log) log->Log(level, text);
  RtrEcho(text);
}

std::string OnLevel(std::int32_t levelId) { return " on level ID " + std::to_string(levelId); }

}  // namespace

// Called before the model or the router is changed, so a false result lets the caller return
// sLxFailedFileIO with both as they were.
bool CRtrCommandSetVirtualXPT::SavedBeforeTake(const CRtrPortOut& output) const {
  if (CPersistentRtrPort::SaveBeforeTake(output, m_input)) return true;
  LogAndEcho(GetLog(), llmLxErrors, "The take of input " + std::to_string(m_input) + " to output " +
                                        std::to_string(output.GetPort()) + OnLevel(m_level->GetLevelID()) +
                                        " is not made: its crosspoint could not be saved.");
  return false;
}

// Only logs and supplies the status; the callers have put the earlier crosspoint back before they
// call it.
LxStatus CRtrCommandSetVirtualXPT::TooManyReentries(const char* what) const {
  std::ostringstream text;
  text << "Unable to complete take of " << what << OnLevel(m_level->GetLevelID())
       << ":  too many software reentries.";
  LogAndEcho(GetLog(), llmLxErrors, text.str());
  return sLxTooManyVirtualXPTReentries;
}

// Switches one physical output below a virtual input. On success only its actual input is updated
// and SetXPT is not called: output 7 fed by virtual input 101 keeps 101 as its source while its
// actual input becomes 5.
LxStatus CRtrCommandSetVirtualXPT::Retake(CRtrControlPt* controlPoint, std::int32_t physicalInput,
                                          std::int32_t p) {
  LogAndEcho(GetLog(), llmLxTransactions, "Setting physical input " + std::to_string(physicalInput) +
                                              " to physical output " + std::to_string(p) + OnLevel(m_level->GetLevelID()));
  CRtrPortOut* output = m_level->GetOutputPort(p);
  if (!output) return sLxInvalidDst;
  // What the output carries changes to `physicalInput`: its lock or protect is asked about
  // that input, so that keeping the virtual source is no way round it.
  LxStatus status = output->OkToSwitch(tmLxAutomatic, m_user, physicalInput);
  if (status != sLxSuccess) return KeepWhatItCarries(*m_level, *output, status);
  status = controlPoint->SetOutputXPT(m_take.eTakeMode, m_user, m_level->GetLevelNumber(), physicalInput, p);
  ReportResult(status);
  // Recorded only on success; after a failed command the output keeps the actual input it had.
  if (status == sLxSuccess) output->SetActualInputFromRouter(physicalInput);
  return status;
}

LxStatus CRtrCommandSetVirtualXPT::RetakeDownstream(CRtrControlPt* controlPoint, std::int32_t fromVirtualInput,
                                                    std::int32_t physicalInput, int& counter) {
  DownstreamMap downstream;
  // The whole map is collected before the first retake, so a walk that passes the limit returns
  // with no output switched.
  CollectDownstream(*m_level, fromVirtualInput, counter, downstream);
  if (counter > kMaxReentries) return sLxTooManyVirtualXPTReentries;
  LxStatus status = sLxSuccess;
  // A refused output does not end the loop; the remaining ones are still tried.
  for (const auto& [virtualInput, outputs] : downstream)
    for (std::int32_t p : outputs) status = Retake(controlPoint, physicalInput, p);
  return status;
}

// Sets the virtual crosspoint in the model, then moves what hangs below it. Taking physical input
// 5 to a virtual output whose paired input feeds outputs 7 and 8 sends the router two commands, 5
// to 7 and 5 to 8.
LxStatus CRtrCommandSetVirtualXPT::PhysicalToVirtual(CRtrControlPt* controlPoint) {
  const std::string what =
      "physical input " + std::to_string(m_input) + " to virtual output " + std::to_string(m_output);
  LogAndEcho(GetLog(), llmLxTransactions, "Setting " + what + OnLevel(m_level->GetLevelID()));
  auto* output = dynamic_cast<CRtrPortVirtualOut*>(m_level->GetOutputPort(m_output));
  if (!output || !output->GetPair()) return sLxInvalidDst;
  if (!SavedBeforeTake(*output)) return sLxFailedFileIO;
  const SavedXPT before = SaveXPT(*output);
  m_level->SetXPT(GetSourceDevice(), m_input, m_output, sLxSuccess, true);
  ReportResult(sLxSuccess);
  int counter = 0;
  const LxStatus status = RetakeDownstream(controlPoint, output->GetPair()->GetPort(), m_input, counter);
  // Undoing the model is enough here, since the limit is found before any output is retaken. Other
  // failures leave the new virtual crosspoint in place.
  if (status == sLxTooManyVirtualXPTReentries) {
    m_level->SetXPT(before.device, before.input, m_output, before.status, true);
    return TooManyReentries(what.c_str());
  }
  return status;
}

// The model records the virtual input as the output's source, while the router is sent the
// physical input at the top of the chain.
LxStatus CRtrCommandSetVirtualXPT::VirtualToPhysical(CRtrControlPt* controlPoint) {
  CRtrPortOut* output = m_level->GetOutputPort(m_output);
  if (!output) {
    LogAndEcho(GetLog(), llmLxErrors, "Error connecting virtual XPT " + std::to_string(m_input) + " to output " +
                                          std::to_string(m_output) + OnLevel(m_level->GetLevelID()) +
                                          ": no valid physical upstream input.");
    return sLxVirtualXPTUninitialized;
  }
  // Asked before the save, so a locked or protected output never gets the refused crosspoint
  // written to its file.
  LxStatus status = output->OkToSwitch(tmLxAutomatic, m_user, m_input);
  if (status != sLxSuccess) return KeepWhatItCarries(*m_level, *output, status);
  if (!SavedBeforeTake(*output)) return sLxFailedFileIO;
  const SavedXPT before = SaveXPT(*output);
  m_level->SetXPT(GetSourceDevice(), m_input, m_output, sLxSuccess, true);
  int counter = 0;
  const std::int32_t v = FollowVirtualChain(*m_level, m_input, counter);
  if (counter > kMaxReentries) {
    m_level->SetXPT(before.device, before.input, m_output, before.status, true);
    return TooManyReentries(
        ("virtual input " + std::to_string(m_input) + " to physical output " + std::to_string(m_output)).c_str());
  }
  // No router command is needed yet. The crosspoint is in the model, so a later take that feeds
  // the chain finds this output through RetakeDownstream.
  if (m_level->Info().IsVirtualInput(v)) return sLxSuccess;  // nothing feeds the chain yet
  LogAndEcho(GetLog(), llmLxTransactions, "Setting physical input " + std::to_string(v) + " to physical output " +
                                              std::to_string(m_output) + OnLevel(m_level->GetLevelID()));
  status = controlPoint->SetOutputXPT(m_take.eTakeMode, m_user, m_level->GetLevelNumber(), v, m_output);
  if (status == sLxSuccess) output->SetActualInputFromRouter(v);
  return status;
}

// Joins two chains: looks up from the input for the physical source, then down from the output's
// pair for the physical outputs to switch to it.
LxStatus CRtrCommandSetVirtualXPT::VirtualToVirtual(CRtrControlPt* controlPoint) {
  auto* input = dynamic_cast<CRtrPortVirtualIn*>(m_level->GetInputPort(m_input));
  auto* output = dynamic_cast<CRtrPortVirtualOut*>(m_level->GetOutputPort(m_output));
  if (!input) return sLxInvalidSrc;
  if (!output || !output->GetPair()) return sLxInvalidDst;
  // Catches only the direct loop, before anything is saved or set. Longer loops are left to the
  // hop limit below.
  if (input->GetPair() == output) {
    LogAndEcho(GetLog(), llmLxErrors, "Attempted Virtual crosspoint take from input " + std::to_string(m_input) +
                                          " to output " + std::to_string(m_output) +
                                          " could not be completed because a Virtual XPT may not be switched to itself.");
    return sLxVirtualXPTPathInvalid;
  }
  const std::string what = "virtual input " + std::to_string(m_input) + " to virtual output " + std::to_string(m_output);
  LogAndEcho(GetLog(), llmLxTransactions, "Setting " + what + OnLevel(m_level->GetLevelID()));
  if (!SavedBeforeTake(*output)) return sLxFailedFileIO;
  const SavedXPT before = SaveXPT(*output);
  // Set before the walk so that a loop closed by this very take is seen. If output 201 (pair of
  // 101) carries 102, taking 101 to output 202 (pair of 102) makes the walk go 101, 102, 101 until
  // the limit stops it.
  m_level->SetXPT(GetSourceDevice(), m_input, m_output, sLxSuccess, true);
  ReportResult(sLxSuccess);
  // One counter serves both walks: 3 hops up and 4 virtual outputs below make 7 against the limit.
  int counter = 0;
  const std::int32_t v = FollowVirtualChain(*m_level, m_input, counter);
  LxStatus status = sLxSuccess;
  // A chain that ends at a virtual input has no signal to pass on, so the outputs below are left
  // alone and the take succeeds.
  if (counter <= kMaxReentries && !m_level->Info().IsVirtualInput(v))
    status = RetakeDownstream(controlPoint, output->GetPair()->GetPort(), v, counter);
  if (counter > kMaxReentries) {
    m_level->SetXPT(before.device, before.input, m_output, before.status, true);
    return TooManyReentries(what.c_str());
  }
  return status;
}
