// What a connected master-control processor tells beyond its connection: five status attributes
// and its set-up status (its health) from the status list, the video, audio and audio-over
// sources of its program and preset buses with their status (the source-status query), and the
// state of its video effects (three keyers, two logos, one squeeze). The attribute list is built
// on each connection and emptied when the connection goes; every change of an attribute and of
// the health is kept as a change for the owner to take. Runs on the polling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LxMasterControlSubagent/MasterControlLink.h"

namespace lx::snmp {

class MasterControlState {
 public:
  static constexpr std::uint32_t kUndetermined = 0xBEADFEED;
  static constexpr std::uint32_t kSourceStatusQuery = 0x1005;
  static constexpr std::uint32_t kHealthy = 1, kWarning = 2, kFault = 5;

  struct Attribute {
    std::uint32_t id = 0;
    std::string name;
    std::string description = "Unknown";
    std::uint32_t health = kFault;
    std::uint32_t value = kUndetermined;   // the last status value, or the last source number
    std::uint32_t status = kUndetermined;  // the last status word of the source
  };
  struct AttributeChange {
    std::uint32_t position;  // from 0
    Attribute attribute;
  };

  // On a new connection: the status attributes in the order `statusList` gives them, then the
  // bus attributes and those of the effects on the program bus (one more request).
  void Build(ProcessorRequests& processor, const lx::mrctl::MrCtlItemList& statusList);
  // One poll once the status list was answered: the statuses from it, then the program and the
  // preset bus with their source status. False at the first request that is not answered.
  bool Poll(ProcessorRequests& processor, const lx::mrctl::MrCtlItemList& statusList);
  // The connection went: no attributes, health a fault (not reported as a change).
  void Clear();

  const std::vector<Attribute>& Attributes() const { return m_attributes; }
  std::uint32_t Health() const { return m_health; }
  // The changes since the last call, in the order they happened.
  std::vector<AttributeChange> TakeAttributeChanges();
  std::optional<std::uint32_t> TakeHealthChange();

 private:
  using Words = std::array<std::uint32_t, 2>;
  using SourceWords = std::map<std::uint32_t, Words>;  // source number -> its status words

  // One video effect: its source, state word and status words on each bus. A logo has one status
  // word (the second stays undetermined).
  struct Effect {
    enum class Kind { kKeyer, kLogo, kSqueeze };
    struct Bus {
      std::uint32_t state = kUndetermined, source = kUndetermined;
      Words words{kUndetermined, kUndetermined};
      bool stateChanged = false;
    };
    Kind kind;
    Bus program, preset;
    bool sourceChanged = false;
    bool lastNormal = false;  // the squeeze's last judgement

    Bus& On(std::uint32_t bus) { return bus == MasterControlLink::kProgramBus ? program : preset; }
    void SetBusState(std::uint32_t bus, std::uint32_t word);
    void SetSource(std::uint32_t bus, std::uint32_t source);
    bool SetSourceStatus(std::uint32_t bus, Words words);
    bool IsStatusNormal();
    // Describes the effect in `record` after new status words; whether the record changed.
    bool UpdateRecord(std::uint32_t bus, Words words, Attribute& record);
  };

  void ClearAttributes();
  void Rebuild(ProcessorRequests& processor);
  void Initialize(const lx::mrctl::MrCtlItemList& statusList);
  void BuildAttributeList(ProcessorRequests& processor);
  void AddAttribute(std::uint32_t id, const std::string& name);
  void UpdateStatuses(const lx::mrctl::MrCtlItemList& statusList);
  void UpdateStatusAttribute(std::uint32_t id, std::uint32_t value, std::uint32_t normal, const char* normalText,
                             const char* otherText, std::uint32_t otherHealth);
  bool PollBus(ProcessorRequests& processor, std::uint32_t bus);
  void UpdateSourceAttribute(std::uint32_t id, std::uint32_t source, std::uint32_t status);
  void ShowNoSelection(std::uint32_t bus);
  void UpdateEffects(std::uint32_t bus, std::uint32_t first, std::uint32_t last, const SourceWords& words);
  Effect* EffectOf(std::uint32_t type);
  Attribute* Find(std::uint32_t id, std::uint32_t* position = nullptr);
  void Changed(std::uint32_t position);

  std::vector<Attribute> m_attributes;
  std::map<std::uint32_t, std::uint32_t> m_index;  // attribute ID -> position (the later of two)
  std::map<std::uint32_t, Effect> m_effects;
  std::uint32_t m_health = kFault;
  std::uint32_t m_videoSource = kUndetermined, m_audioSource = kUndetermined;  // of the bus polled
  bool m_rebuildWanted = false;
  std::vector<AttributeChange> m_changes;
  std::optional<std::uint32_t> m_healthChange;
};

}  // namespace lx::snmp
