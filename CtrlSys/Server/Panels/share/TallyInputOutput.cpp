/*
 * Keeps the input and output bits of a tally device, runs the actions of inputs and switches
 * outputs by their rules. An input change enters through SetTallyInputState, which stores the bit,
 * runs the action and then evaluates the outputs that depend on inputs. Crosspoint events enter
 * through NotifyTallyEvent and reach outputs by way of m_registrations, so definitions must be
 * created and registered before events have an effect. An output that changes calls back into
 * SetOutputTally, which stores its bit and has the device class send.
 */
#include "TallyInputOutput.h"

#include <algorithm>

#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

// ---- output

CLxTallyOutput::CLxTallyOutput(LxTallyDefinition& definition, std::int32_t number, CLxTallyCallback* owner)
    : m_definition(definition), m_number(number), m_owner(owner) {}

bool CLxTallyOutput::HasInputCondition() const {
  return std::any_of(m_definition.conditions.begin(), m_definition.conditions.end(),
                     [](const auto& condition) { return condition->kind == CLxTallyCondition::kInput; });
}

void CLxTallyOutput::OnTallyEvent(const LxDevNotifyData& event) {
  for (const auto& condition : m_definition.conditions) {
    // Requests name a device without a level, so events for levels the rule does not watch arrive
    // here too and must be passed over.
    if (condition->device != event.lDstDevID || condition->level != event.lDstVLID) continue;
    if (condition->kind == CLxTallyCondition::kRoute) {
      condition->currentSourceDevice = event.lSrcDevID;
      condition->currentSourceLevel = event.lSrcVLID;
    } else if (condition->kind == CLxTallyCondition::kStatus) {
      condition->currentStatus = event.eDstStatus;
    }
  }
  // Evaluated even when no condition matched; an unchanged result then ends in Evaluate without a
  // message.
  Evaluate();
}

void CLxTallyOutput::Evaluate() {
  for (const auto& condition : m_definition.conditions) {
    // Input states are fetched anew each time, so the owner must have stored its input bit before
    // it calls this.
    if (condition->kind == CLxTallyCondition::kInput) condition->inputState = m_owner->GetInputState(condition->device);
  }
  bool result = false;
  // A rule that cannot be evaluated counts as off, so a lamp that was on goes dark.
  if (!CExpressionParser::Evaluate(m_definition.postfix, &result)) result = false;
  // m_state starts as false, so a rule that is false at its first evaluation sends nothing;
  // RefreshOutputTallies sends the states regardless.
  if (result == m_state) return;
  // Stored before the callback, so State() already gives the new value while the owner handles the
  // change.
  m_state = result;
  m_owner->SetOutputTally(m_number, result);
}

// ---- inputs and outputs

CLxTallyInputOutput::CLxTallyInputOutput(CLogFileManager2* log, LxTallyConfig* config, std::int32_t inputCount,
                                         std::int32_t outputCount)
    : m_log(log),
      m_config(config),
      m_outputBits(static_cast<std::size_t>(std::max(outputCount, 0)), false),
      m_inputBits(static_cast<std::size_t>(std::max(inputCount, 0)), false) {}

CLxTallyInputOutput::~CLxTallyInputOutput() { DeleteTallyDefinitions(); }

void CLxTallyInputOutput::Log(LxLocalLogMode level, const std::string& message) const {
  if (m_log && m_log->IsLevelEnabled(level)) m_log->Log(level, message);
}

// Builds one object for each configured number; without a configuration there are none, and the
// result is still true. A repeated call replaces outputs that m_registrations may point to, so
// DeleteTallyDefinitions has to run first.
bool CLxTallyInputOutput::CreateTallyDefinitions() {
  Log(llmLxVerboseDebug, "Entering Tally Panel CreateTallyDefinitions().");
  if (m_config) {
    for (auto& [number, definition] : *m_config) {
      if (definition.isInput) {
        auto input = std::make_unique<CLxTallyInput>();
        input->onAction = definition.onAction;
        input->offAction = definition.offAction;
        input->onA = definition.onA;
        input->onB = definition.onB;
        input->offA = definition.offA;
        input->offB = definition.offB;
        m_inputs[number] = std::move(input);
      } else {
        // The output keeps a reference to the definition inside the map. Map entries do not move
        // when others are added, but erasing this one would leave the reference dangling.
        m_outputs[number] = std::make_unique<CLxTallyOutput>(definition, number, this);
      }
    }
  }
  Log(llmLxVerboseDebug, "Leaving Tally Panel CreateTallyDefinitions().");
  return true;
}

bool CLxTallyInputOutput::DeleteTallyDefinitions() {
  // The registrations hold plain pointers to the outputs, so they go before the outputs do.
  m_registrations.clear();
  m_outputs.clear();
  m_inputs.clear();
  m_activeTakes.clear();
  return true;
}

bool CLxTallyInputOutput::GetInputState(std::int32_t number) {
  // Numbers count from 1 and bits from 0: input 3 is bit 2. A number outside the range reads as
  // off.
  return number >= 1 && number <= InputCount() && m_inputBits[static_cast<std::size_t>(number - 1)];
}

bool CLxTallyInputOutput::OutputBit(std::int32_t number) const {
  return number >= 1 && number <= OutputCount() && m_outputBits[static_cast<std::size_t>(number - 1)];
}

void CLxTallyInputOutput::SetOutputTally(std::int32_t number, bool on) {
  Log(llmLxVerboseDebug, "Entering Tally Panel SetOutputTally().");
  Log(llmLxTransactions, "Toggling output tally " + std::to_string(number) + " to " + (on ? "ON." : "OFF"));
  if (number >= 1 && number <= OutputCount()) {
    // SendTallyOutputs is given no number or state, so the bit has to be in place before the call.
    m_outputBits[static_cast<std::size_t>(number - 1)] = on;
    SendTallyOutputs();
  }
  Log(llmLxVerboseDebug, "Leaving Tally Panel SetOutputTally().");
}

void CLxTallyInputOutput::RefreshOutputTallies() {
  for (const auto& [number, output] : m_outputs) {
    // Bits without a defined output keep their value, and all changes go out in the one send
    // below.
    if (number >= 1 && number <= OutputCount()) m_outputBits[static_cast<std::size_t>(number - 1)] = output->State();
  }
  SendTallyOutputs();
}

void CLxTallyInputOutput::GetRegistrations(
    std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>>* registrations) const {
  Log(llmLxVerboseDebug, "Entering Tally Panel GetRegistrations().");
  for (const auto& [number, output] : m_outputs) {
    for (const auto& condition : output->Conditions()) {
      if (condition->kind != CLxTallyCondition::kInput) {
        // One entry for each condition, so an output that watches two levels of a device yields
        // the same pair twice; the set in the other overload drops such repeats.
        registrations->emplace_back(output.get(), DevNotifyRequest{condition->device, dncLxXPT});
      }
    }
  }
  Log(llmLxVerboseDebug, "Leaving Tally Panel GetRegistrations().");
}

void CLxTallyInputOutput::GetRegistrations(NotifyRequestSet* requests) const {
  std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>> pairs;
  GetRegistrations(&pairs);
  for (const auto& [output, request] : pairs) requests->insert(request);
}

void CLxTallyInputOutput::AddDeviceLevels(ILxLocalDB6Itf* localDb, std::int32_t device,
                                          std::set<std::pair<std::int32_t, std::int32_t>>* levels) {
  if (!localDb) return;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> infos;
  // On failure the set stays as it was, so levels gathered for other devices are kept.
  if (FAILED(localDb->GetDeviceLevels(device, 2, &count, &infos))) return;
  for (const tagLEVELINFO& info : infos) levels->emplace(device, info.fLevelID);
}

void CLxTallyInputOutput::NotifyTallyEvent(const std::vector<LxDevNotifyData>& events) {
  Log(llmLxAllEvents, "NotifyTallyEvent() called for " + std::to_string(events.size()) + " events.");
  for (const LxDevNotifyData& event : events) {
    Log(llmLxDebug, "DevNotifyEvent() called for destination device: " + std::to_string(event.lDstDevID) +
                        " and level: " + std::to_string(event.lDstVLID) + ", source device: " +
                        std::to_string(event.lSrcDevID) + " and level: " + std::to_string(event.lSrcVLID) + ".");
    auto found = m_registrations.find(event.oNotifyRequest);
    if (found == m_registrations.end()) continue;
    // Outputs evaluate after each event, not once per batch, so an output can switch more than
    // once within one call.
    for (CLxTallyOutput* output : found->second) output->OnTallyEvent(event);
  }
}

std::vector<LxDevIDAndVLID> CLxTallyInputOutput::WatchedDestinations() const {
  // The set drops repeats and orders by device, then level.
  std::set<std::pair<std::int32_t, std::int32_t>> watched;
  for (const auto& [number, output] : m_outputs) {
    for (const auto& condition : output->Conditions()) {
      if (condition->kind != CLxTallyCondition::kInput) watched.emplace(condition->device, condition->level);
    }
  }
  std::vector<LxDevIDAndVLID> destinations;
  for (const auto& [device, level] : watched) destinations.push_back({device, level});
  return destinations;
}

void CLxTallyInputOutput::ApplyDestinationStates(const std::vector<LxDevIDAndVLID>& destinations,
                                                 const std::vector<LxDevDstXPTAndLPRInfo>& states) {
  std::vector<LxDevNotifyData> events;
  for (std::size_t i = 0; i < destinations.size() && i < states.size(); ++i) {
    const LxDevIDAndVLID& destination = destinations[i];
    // The request is built exactly as GetRegistrations builds it, so the lookup in
    // NotifyTallyEvent finds the outputs registered for this device.
    events.push_back({{destination.lDevID, dncLxXPT}, states[i].lSrcDevID, states[i].lSrcVLID, destination.lDevID,
                      destination.lVLID, states[i].oDstLPR, states[i].eDstStatus});
  }
  NotifyTallyEvent(events);
}

void CLxTallyInputOutput::SetTallyInputState(std::int32_t number, bool on) {
  if (number >= 1 && number <= InputCount()) m_inputBits[static_cast<std::size_t>(number - 1)] = on;
  // The configuration numbers inputs after the outputs: with 8 outputs, input 1 has key 9. INPUT
  // conditions use the plain input number 1 instead.
  const std::int32_t key = number + OutputCount();
  auto found = m_inputs.find(key);
  // A repeated report of the same state must not run the action again, but the outputs below are
  // evaluated either way.
  if (found != m_inputs.end() && found->second->state != on) {
    found->second->state = on;
    RunAction(key, *found->second, on);
  }
  for (const auto& [outputNumber, output] : m_outputs) {
    if (output->HasInputCondition()) output->Evaluate();
  }
}

void CLxTallyInputOutput::RunAction(std::int32_t key, CLxTallyInput& input, bool on) {
  const TallyAction action = on ? input.onAction : input.offAction;
  const TallyAction otherAction = on ? input.offAction : input.onAction;
  const std::int32_t a = on ? input.onA : input.offA;
  const std::int32_t b = on ? input.onB : input.offB;
  // A first number of 0 means that no action is configured for this direction.
  if (a == 0) return;
  const std::string suffix = " from input change on tally " + std::to_string(key);
  switch (action) {
    case TallyAction::kSalvo:
      Log(llmLxTransactions, "Executing salvo ID " + std::to_string(a) + suffix);
      if (!ExecuteTallySalvo(a)) Log(llmLxErrors, "Call to ExecuteTallySalvo() failed.");
      return;
    case TallyAction::kTake:
      Log(llmLxTransactions,
          "Executing take from source " + std::to_string(a) + " to destination " + std::to_string(b) + suffix);
      ExecuteTallyTake(a, b);
      // The take is remembered only if the opposite change returns to a previous source, since
      // that is what removes the key again in RunPreviousSource.
      if (otherAction == TallyAction::kPreviousSource || otherAction == TallyAction::kPreviousSourceFromPanel) {
        m_activeTakes.push_back(key);
      }
      return;
    case TallyAction::kPreviousSource:
    case TallyAction::kPreviousSourceFromPanel: RunPreviousSource(key, action, a, otherAction, suffix); return;
  }
}

// Releasing one of several inputs that took to a destination re-makes the take of the input
// that took last; releasing the last one restores the previous source.
void CLxTallyInputOutput::RunPreviousSource(std::int32_t key, TallyAction action, std::int32_t destination,
                                            TallyAction otherAction, const std::string& suffix) {
  if (otherAction == TallyAction::kTake) {
    // With takes made by keys 9 and then 10, releasing 10 leaves 9 in the list and its take is
    // made again; releasing 9 then empties the list and restores the previous source.
    m_activeTakes.remove(key);
    if (!m_activeTakes.empty()) {
      auto last = m_inputs.find(m_activeTakes.back());
      if (last != m_inputs.end()) {
        const CLxTallyInput& other = *last->second;
        // An input in the list has a take on one side and a return on the other, so if the off
        // action is no take, the on action is.
        const bool offTake = other.offAction == TallyAction::kTake;
        const std::int32_t source = offTake ? other.offA : other.onA;
        const std::int32_t target = offTake ? other.offB : other.onB;
        if (source != 0 && target != 0) {
          Log(llmLxTransactions, "Executing take from source " + std::to_string(source) + " to destination " +
                                     std::to_string(target) + suffix);
          ExecuteTallyTake(source, target);
        }
      }
      return;
    }
  }
  // Reached when no other take is held, or when the input's opposite action is not a take.
  if (action == TallyAction::kPreviousSource) {
    Log(llmLxTransactions, "Executing previous source on destination " + std::to_string(destination) + suffix);
    ExecutePreviousSource(destination);
  } else {
    Log(llmLxTransactions,
        "Executing previous source from this panel on destination " + std::to_string(destination) + suffix);
    ExecutePreviousSourceFromPanel(destination);
  }
}

}  // namespace lx::panel
