// CLxTallyInputOutput: the tally inputs (contacts a device reports) and tally outputs (lamps or
// relays the server switches) of a panel or a tally expander. An input going on or off runs
// its action (a salvo, a take, or a return to the previous source); an output follows its rule
// and is re-evaluated when inputs change or the router reports a crosspoint it watches. The
// device class says how outputs are sent and actions carried out. Not locked: the device class
// serialises input changes and notifications.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxRouting.h"
#include "RouteTypes.h"
#include "TallyExpression.h"

class CLogFileManager2;

namespace lx::panel {

// What an input does when it goes on or off.
enum class TallyAction : std::int32_t { kSalvo = 0, kPreviousSource = 1, kPreviousSourceFromPanel = 2, kTake = 3 };

// One tally number of a device's tally configuration: an input with its two actions, or an
// output with its rule.
struct LxTallyDefinition {
  bool isInput = false;
  TallyAction onAction = TallyAction::kSalvo;
  TallyAction offAction = TallyAction::kSalvo;
  std::int32_t onA = 0;  // salvo, destination or source
  std::int32_t onB = 0;  // destination of a take
  std::int32_t offA = 0;
  std::int32_t offB = 0;
  TallyConditionList conditions;  // the output's rule
  TallyPostfix postfix;
};

// A device's tally configuration, numbered as the configuration numbers it: outputs first, the
// inputs after them.
using LxTallyConfig = std::map<std::int32_t, LxTallyDefinition>;

class CLxTallyCallback {
 public:
  virtual ~CLxTallyCallback() = default;
  virtual void SetOutputTally(std::int32_t number, bool on) = 0;
  virtual bool GetInputState(std::int32_t number) = 0;
};

struct CLxTallyInput {
  TallyAction onAction = TallyAction::kSalvo;
  TallyAction offAction = TallyAction::kSalvo;
  std::int32_t onA = 0, onB = 0, offA = 0, offB = 0;
  bool state = false;
};

class CLxTallyOutput {
 public:
  CLxTallyOutput(LxTallyDefinition& definition, std::int32_t number, CLxTallyCallback* owner);
  virtual ~CLxTallyOutput() = default;

  // Takes the crosspoint of an event into the rule's ROUTE and STATUS conditions, then
  // evaluates.
  virtual void OnTallyEvent(const LxDevNotifyData& event);
  // Reads the input states, evaluates, and tells the owner when the output changed.
  void Evaluate();
  bool HasInputCondition() const;
  const TallyConditionList& Conditions() const { return m_definition.conditions; }
  std::int32_t Number() const { return m_number; }
  bool State() const { return m_state; }

 private:
  LxTallyDefinition& m_definition;  // the configuration's
  std::int32_t m_number;
  bool m_state = false;
  CLxTallyCallback* m_owner;
};

class CLxTallyInputOutput : public CLxTallyCallback {
 public:
  using Registrations = std::map<DevNotifyRequest, std::set<CLxTallyOutput*>, NotifyRequestLess>;

  // `config` belongs to the device class and outlives the definitions.
  CLxTallyInputOutput(CLogFileManager2* log, LxTallyConfig* config, std::int32_t inputCount, std::int32_t outputCount);
  ~CLxTallyInputOutput() override;

  void SetOutputTally(std::int32_t number, bool on) override;
  bool GetInputState(std::int32_t number) override;
  // Device-specific: registers the notifications its outputs need (see GetRegistrations).
  virtual void RegisterTallies() = 0;
  virtual void SendTallyOutputs() = 0;
  virtual bool ExecuteTallySalvo(std::int32_t salvo) = 0;
  virtual bool ExecutePreviousSource(std::int32_t destination) = 0;
  virtual bool ExecutePreviousSourceFromPanel(std::int32_t destination) = 0;
  virtual bool ExecuteTallyTake(std::int32_t source, std::int32_t destination) = 0;
  // Copies the outputs' states into the output bits and sends them.
  virtual void RefreshOutputTallies();

  bool CreateTallyDefinitions();
  bool DeleteTallyDefinitions();
  // The crosspoint requests of every ROUTE and STATUS condition, with the output that asks.
  void GetRegistrations(std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>>* registrations) const;
  void GetRegistrations(NotifyRequestSet* requests) const;
  // The device's destination-side levels as (device, level) pairs; nothing when unknown.
  static void AddDeviceLevels(ILxLocalDB6Itf* localDb, std::int32_t device,
                              std::set<std::pair<std::int32_t, std::int32_t>>* levels);
  void NotifyTallyEvent(const std::vector<LxDevNotifyData>& events);
  // The destination levels the outputs' ROUTE and STATUS conditions watch, each once.
  std::vector<LxDevIDAndVLID> WatchedDestinations() const;
  // The distributor's answers for them (`states[i]` for `destinations[i]`), taken in as their
  // notifications are: what notifications that were lost would have told.
  void ApplyDestinationStates(const std::vector<LxDevIDAndVLID>& destinations,
                              const std::vector<LxDevDstXPTAndLPRInfo>& states);
  // An input change, numbered from 1.
  void SetTallyInputState(std::int32_t number, bool on);

  bool OutputBit(std::int32_t number) const;
  std::int32_t InputCount() const { return static_cast<std::int32_t>(m_inputBits.size()); }
  std::int32_t OutputCount() const { return static_cast<std::int32_t>(m_outputBits.size()); }

 protected:
  Registrations m_registrations;  // filled by RegisterTallies
  const std::vector<bool>& OutputBits() const { return m_outputBits; }

 private:
  void Log(LxLocalLogMode level, const std::string& message) const;
  void RunAction(std::int32_t key, CLxTallyInput& input, bool on);
  void RunPreviousSource(std::int32_t key, TallyAction action, std::int32_t destination, TallyAction otherAction,
                         const std::string& suffix);

  CLogFileManager2* m_log;
  LxTallyConfig* m_config;
  std::map<std::int32_t, std::unique_ptr<CLxTallyInput>> m_inputs;
  std::map<std::int32_t, std::unique_ptr<CLxTallyOutput>> m_outputs;
  std::list<std::int32_t> m_activeTakes;  // input keys, in the order their takes were made
  std::vector<bool> m_outputBits;
  std::vector<bool> m_inputBits;
};

}  // namespace lx::panel
