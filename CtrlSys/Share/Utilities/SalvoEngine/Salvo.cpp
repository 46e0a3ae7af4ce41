#include "Utilities/SalvoEngine/Salvo.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>

#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SalvoEngine/SalvoEventClasses.h"
#include "Utilities/SalvoEngine/SalvoNames.h"
#include "Utilities/Salvo/SalvoFile.h"

namespace lx::salvo {
namespace {

CLxTakesSalvoEvent* PlannedTakeEvent(const std::unique_ptr<CLxSalvoEvent>& event) {
  auto* takes = dynamic_cast<CLxTakesSalvoEvent*>(event.get());
  return takes != nullptr && takes->PlannedAhead() ? takes : nullptr;
}

// The takes of a run of take lines to one destination device, and the lines whose takes they are.
struct DestinationCall {
  std::int32_t dst = 0;
  std::vector<LxDevTakeData2> takes;
  std::vector<std::pair<CLxTakesSalvoEvent*, std::size_t>> lines;  // each line and its count of takes
};

// The run's lines grouped into calls in the order their destinations first come. With tielines
// allowed only neighbouring lines join: a tieline one line takes may be the one a later line
// would have had, so the lines keep their order.
std::vector<DestinationCall> GroupByDestination(const SalvoContext& context,
                                                const std::vector<CLxTakesSalvoEvent*>& run,
                                                std::vector<CLxTakesSalvoEvent*>* withoutTakes) {
  std::vector<DestinationCall> calls;
  for (CLxTakesSalvoEvent* line : run) {
    std::vector<LxDevTakeData2> takes = line->PlannedTakes(context);
    if (takes.empty()) {
      withoutTakes->push_back(line);
      continue;
    }
    const auto same = [&](const DestinationCall& c) { return c.dst == line->Destination(); };
    auto call = context.allowTielines == lxbTrue ? (!calls.empty() && same(calls.back()) ? calls.end() - 1 : calls.end())
                                                 : std::find_if(calls.begin(), calls.end(), same);
    if (call == calls.end()) call = calls.insert(calls.end(), DestinationCall{line->Destination(), {}, {}});
    call->lines.emplace_back(line, takes.size());
    call->takes.insert(call->takes.end(), takes.begin(), takes.end());
  }
  return calls;
}

// What a call answered for each of its takes; none when it failed as a whole.
using CallAnswer = std::optional<std::vector<LxStatus>>;

CallAnswer Answer(HRESULT hr, const std::vector<LxStatus>& statuses, std::size_t first, std::size_t count,
                  LxStatus overall) {
  if (FAILED(hr)) return std::nullopt;
  std::vector<LxStatus> own;
  for (std::size_t i = first; i < first + count; ++i) own.push_back(ItemStatus(statuses, i, overall));
  return own;
}

// The takes of the calls: all in one call where the device control takes many destinations at
// once, else one TakeByMode each.
std::vector<CallAnswer> TakeAll(const SalvoContext& context, const std::vector<DestinationCall>& calls) {
  std::vector<CallAnswer> answers;
  if (context.multiTake == nullptr) {
    for (const DestinationCall& call : calls) {
      std::vector<LxStatus> statuses;  // each call's own: what it leaves unanswered is no success
      LxStatus overall = sLxFailed;
      const HRESULT hr =
          context.devControl->TakeByMode(context.userId, call.dst, context.allowTielines, call.takes, &statuses, &overall);
      answers.push_back(Answer(hr, statuses, 0, call.takes.size(), overall));
    }
    return answers;
  }
  std::vector<LxDstDevTakeData2> entries;
  entries.reserve(std::accumulate(calls.begin(), calls.end(), std::size_t{0},
                                  [](std::size_t n, const DestinationCall& call) { return n + call.takes.size(); }));
  for (const DestinationCall& call : calls) {
    for (const LxDevTakeData2& take : call.takes) entries.push_back({call.dst, take});
  }
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = context.multiTake->TakeByModeForDsts(context.userId, context.allowTielines, entries, &statuses, &overall);
  std::size_t at = 0;
  for (const DestinationCall& call : calls) {
    answers.push_back(Answer(hr, statuses, at, call.takes.size(), overall));
    at += call.takes.size();
  }
  return answers;
}

// Hands each line of a call its own takes' statuses; the lines that failed are added to `failed`
// (a call that failed as a whole fails its lines without an entry).
void RecordCall(const SalvoContext& context, const DestinationCall& call, const CallAnswer& answer,
                std::vector<CLxTakesSalvoEvent*>* failed) {
  std::size_t at = 0;
  for (const auto& [line, count] : call.lines) {
    const auto first = static_cast<std::ptrdiff_t>(at), last = static_cast<std::ptrdiff_t>(at + count);
    at += count;
    if (!answer) {
      failed->push_back(line);
      continue;
    }
    const std::span<const LxDevTakeData2> takes(call.takes.begin() + first, call.takes.begin() + last);
    const std::span<const LxStatus> own(answer->begin() + first, answer->begin() + last);
    if (!line->Record(context, takes, own, sLxSuccess)) failed->push_back(line);
  }
}

}  // namespace

void CLxSalvo::SetLocalDB(ILxLocalDB6Itf* localDb) {
  if (localDb == nullptr) return;
  try {
    m_presetMapper.LoadFromDatabase(localDb);
    m_localDb = localDb;
  } catch (...) {
    LogCaught(m_log, "CLxSalvo::SetLocalDB() loading the preset mapping");
    m_localDb = nullptr;
  }
}

void CLxSalvo::SetDevControl(ILxDevControl2Itf* devControl) {
  if (devControl == nullptr) return;
  m_devControl = devControl;
  m_multiTake = nullptr;
  devControl->QueryInterface(ILxDevMultiTakeItf::kIid, m_multiTake.PutVoid());
}

SalvoContext CLxSalvo::Context() const {
  return {m_devControl.Get(), m_localDb.Get(), m_userId, m_allowTielines, m_stop, m_multiTake.Get(), m_log};
}

bool CLxSalvo::Load(const std::string& path, bool forExecution, std::vector<SalvoErrorEntry>* failure) {
  m_events.clear();
  const Access access = forExecution ? Access::ReadWrite : Access::ReadOnly;
  LoadResult loaded = m_files != nullptr ? m_files->Load(path, access) : LoadSalvoFile(path, access);
  if (!loaded.ok()) {
    // Whoever asked may not hear of it (a request without a client): a salvo that cannot run is
    // always logged.
    if (forExecution && m_log != nullptr) m_log->Log(llmLxErrors, "The salvo cannot run: " + loaded.Why(path));
    for (const ParseError& error : loaded.errors) failure->push_back({loaded.status, error.Text()});
    return false;
  }
  for (const Operation& operation : loaded.content.operations) m_events.push_back(MakeSalvoEvent(operation));
  m_buttonLegend = loaded.content.buttonLegend;
  return true;
}

LxStatus CLxSalvo::Report(LxStatus status, const std::vector<SalvoErrorEntry>& errors) {
  if (m_resultClient != nullptr) ReportResult(*m_resultClient, status, errors);
  return status;
}

LxStatus CLxSalvo::ExecuteSalvoFile(const std::string& path) {
  if (!m_localDb) return Report(sLxInvalidDB, {{sLxInvalidDB, "The salvo cannot run without the configuration."}});
  if (!m_devControl) return Report(sLxFailed, {{sLxFailed, "The salvo cannot run without device control."}});
  std::vector<SalvoErrorEntry> errors;
  if (!Load(path, true, &errors)) return Report(errors.front().eStatus, errors);
  const SalvoContext context = Context();
  std::vector<const CLxSalvoEvent*> failed;
  for (std::size_t i = 0; i < m_events.size();) {
    // A run of take lines goes out as one call per destination device.
    std::vector<CLxTakesSalvoEvent*> run;
    for (std::size_t n = i; n < m_events.size() && PlannedTakeEvent(m_events[n]); ++n) run.push_back(PlannedTakeEvent(m_events[n]));
    if (run.size() > 1) {
      ExecuteTakeRun(context, run, &failed);
      i += run.size();
      continue;
    }
    bool ok = false;
    try {
      ok = m_events[i]->Execute(context);
    } catch (...) {
      LogCaught(m_log, "CLxSalvo::ExecuteSalvoFile() executing an event");
      ok = false;
    }
    if (!ok) failed.push_back(m_events[i].get());
    ++i;
  }
  // The errors in the order of the lines.
  for (const auto& event : m_events) {
    if (m_resultClient == nullptr || std::find(failed.begin(), failed.end(), event.get()) == failed.end()) continue;
    errors.insert(errors.end(), event->GetErrors().begin(), event->GetErrors().end());
  }
  const LxStatus status = Report(OverallStatus(m_events.size(), failed.size()), errors);
  m_events.clear();
  return status;
}

void CLxSalvo::ExecuteTakeRun(const SalvoContext& context, const std::vector<CLxTakesSalvoEvent*>& run,
                              std::vector<const CLxSalvoEvent*>* failed) {
  std::vector<CLxTakesSalvoEvent*> refused;
  try {
    const std::vector<DestinationCall> calls = GroupByDestination(context, run, &refused);
    const std::vector<CallAnswer> answers = TakeAll(context, calls);
    for (std::size_t i = 0; i < calls.size(); ++i) RecordCall(context, calls[i], answers[i], &refused);
  } catch (...) {
    // An exception fails the whole run: no line is reported made that may not have been.
    LogCaught(context.log, "CLxSalvo::ExecuteTakeRun()");
    refused = run;
  }
  failed->insert(failed->end(), refused.begin(), refused.end());
}

std::string CLxSalvo::GetButtonLegend(const std::string& path) {
  m_buttonLegend.clear();
  std::vector<SalvoErrorEntry> failure;
  Load(path, false, &failure);
  return m_buttonLegend;
}

void CLxSalvo::GetDescriptions(const std::string& path, std::vector<std::string>* lines) {
  std::vector<SalvoErrorEntry> failure;
  if (!Load(path, false, &failure) || !m_localDb) return;
  const SalvoNames names(m_localDb.Get());
  for (const auto& event : m_events) lines->push_back(event->GetDescription(names));
}

void CLxSalvo::GetPreview(const std::string& path, std::vector<std::string>* lines) {
  std::vector<SalvoErrorEntry> failure;
  if (!Load(path, false, &failure) || !m_localDb || !m_devControl) return;
  const SalvoContext context = Context();
  ReleasedItems released;
  for (const auto& event : m_events) event->Preview(context, released, lines);
}

}  // namespace lx::salvo
