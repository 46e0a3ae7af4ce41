/*
 * Turns the item lists of one processor into a list of attributes and a queue of changes. Build
 * lays out the list, and its order fixes each attribute's position. Poll then compares each answer
 * with the stored value and queues a copy of what differs, which the owner collects through the
 * Take methods. All values start undetermined, so the first answer after a build counts as a
 * change. An update that misses its attribute only sets a flag, and Poll rebuilds the list at its
 * end.
 */
#include "LxMasterControlSubagent/MasterControlState.h"

#include <set>
#include <utility>

namespace lx::snmp {

namespace {

using lx::mrctl::MrCtlItem;
using lx::mrctl::MrCtlItemList;

constexpr std::uint32_t kSetupStatusItem = 0x3007;

// A status of the status list that is an attribute: its item, its attribute and how its value
// reads.
struct StatusKind {
  // `normal` is the one value that reads as normalText and healthy; every other value reads as
  // otherText with otherHealth.
  std::uint32_t item;
  std::uint32_t attribute;
  const char* name;
  std::uint32_t normal;
  const char* normalText;
  const char* otherText;
  std::uint32_t otherHealth;
};

// The normal value differs by row: 1 is healthy for the video reference, but 0 is for the
// emergency bypass, where 1 gives "Bypass On" and a fault.
constexpr StatusKind kStatusKinds[] = {
    {0x3000, 260, "Video Reference", 1, "Video Reference OK", "Video Reference Problem", MasterControlState::kFault},
    {0x3002, 261, "Emergency Bypass", 0, "Normal", "Bypass On", MasterControlState::kFault},
    {0x3003, 262, "Fade to Black", 0, "Off", "On", MasterControlState::kWarning},
    {0x3005, 263, "Automation Status", 1, "Enabled", "Disabled", MasterControlState::kWarning},
    {0x3006, 264, "Audio Clock Status", 1, "Audio Clocks OK", "Audio Clocks Problem", MasterControlState::kFault},
};

const StatusKind* StatusKindOf(std::uint32_t item) {
  for (const StatusKind& kind : kStatusKinds) {
    if (kind.item == item) return &kind;
  }
  return nullptr;
}

// Bus attributes: video, audio and audio over of each bus.
constexpr std::uint32_t kProgramVideo = 265, kPresetVideo = 266, kProgramAudio = 267, kPresetAudio = 268,
                        kProgramAudioOver = 269, kPresetAudioOver = 270;

// Bus list item kinds and the source-status query's codes.
enum BusItem : std::uint32_t { kVideoSource = 0, kAudioSource = 1, kAudioOverSource = 2, kEffectState = 4, kEffectSource = 16 };
// These codes serve in both directions: as the first half of a requested pair and as the item ID
// of the reply.
enum QueryCode : std::uint32_t { kSourceCode = 0x4000, kKeyerCode = 0x4001, kAudioOverCode = 0x4002, kLogoCode = 0x4003, kSqueezeCode = 0x4004 };

// The kind is a plain number because Effect is private to MasterControlState. EffectOf casts it,
// so 0, 1 and 2 must follow the order of Effect::Kind.
struct EffectKind {
  std::uint32_t type;
  const char* name;
  int kind;  // MasterControlState::Effect::Kind
  std::uint32_t queryCode;
};

// The type doubles as the attribute ID, and PollBus passes these numbers as the ranges 1 to 3, 10
// to 11 and 20, so a new type needs a range there too.
constexpr EffectKind kEffectKinds[] = {
    {1, "Keyer 1", 0, kKeyerCode}, {2, "Keyer 2", 0, kKeyerCode}, {3, "Keyer 3", 0, kKeyerCode},
    {10, "Logo A", 1, kLogoCode},  {11, "Logo B", 1, kLogoCode},  {20, "Squeeze", 2, kSqueezeCode},
};

const EffectKind* EffectKindOf(std::uint32_t type) {
  for (const EffectKind& kind : kEffectKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

bool IsProgram(std::uint32_t bus) { return bus == MasterControlLink::kProgramBus; }

std::string SourceText(std::uint32_t source) { return "Source " + std::to_string(source); }

// Statuses 0 and 1 are healthy and 5 is a warning; all others, the undetermined one included, are
// faults.
std::uint32_t SourceHealth(std::uint32_t status) {
  if (status == 0 || status == 1) return MasterControlState::kHealthy;
  return status == 5 ? MasterControlState::kWarning : MasterControlState::kFault;
}

}  // namespace

void MasterControlState::Effect::SetBusState(std::uint32_t bus, std::uint32_t word) {
  Bus& b = On(bus);
  if (word == b.state) return;
  b.state = word;
  b.stateChanged = true;
}

void MasterControlState::Effect::SetSource(std::uint32_t bus, std::uint32_t source) {
  Bus& b = On(bus);
  if (source == b.source) return;
  b.source = source;
  // While the program status is normal, a new source on the preset bus is stored but raises no
  // change.
  if (!IsStatusNormal() || IsProgram(bus)) sourceChanged = true;
}

bool MasterControlState::Effect::SetSourceStatus(std::uint32_t bus, Words words) {
  Bus& b = On(bus);
  // Taking over the stored second word keeps it out of the comparison, so a logo changes by its
  // first word alone.
  if (kind == Kind::kLogo) words[1] = b.words[1];  // one status word
  const bool changed = words != b.words;
  b.words = words;
  return kind == Kind::kSqueeze ? changed && !lastNormal : changed;
}

// Always judged on the program bus's words.
bool MasterControlState::Effect::IsStatusNormal() {
  const Words& w = program.words;
  // Undetermined words are neither 0 nor 1, so an effect without an answer yet is not normal. The
  // second word depends on the kind: {1, 1} is normal for a squeeze but not for a keyer.
  const bool firstNormal = w[0] == 0 || w[0] == 1;
  switch (kind) {
    case Kind::kKeyer: return firstNormal && w[1] == 0;
    case Kind::kLogo: return firstNormal;
    // The assignment is intended: SetSourceStatus consults this judgement when the next words
    // arrive.
    case Kind::kSqueeze: return lastNormal = firstNormal && (w[1] == 0 || w[1] == 1);
  }
  return false;
}

bool MasterControlState::Effect::UpdateRecord(std::uint32_t bus, Words words, Attribute& record) {
  // Must come first, because it stores the words that IsStatusNormal judges below.
  const bool changed = SetSourceStatus(bus, words);
  Bus& b = On(bus);
  if (!sourceChanged && !program.stateChanged && !preset.stateChanged && !changed) return false;
  if (IsStatusNormal()) {
    // In the normal state a changed state word or new preset words alone are not worth a report.
    // The flag is still cleared, or it would count again at the next poll.
    if (!sourceChanged && !(changed && IsProgram(bus))) {
      sourceChanged = false;
      b.stateChanged = false;
      return false;
    }
    record.description = SourceText(program.source);
    record.health = kHealthy;
  } else {
    record.description = SourceText(program.source) + (IsProgram(bus) ? " on Program" : " on Preset");
    // The state word of the bus being polled sets the gravity: with state 1 an abnormal source 12
    // on the program bus reads "Source 12 on Program" as a fault, otherwise as a warning.
    record.health = b.state == 1 ? kFault : kWarning;
  }
  sourceChanged = false;
  b.stateChanged = false;
  return true;
}

void MasterControlState::Build(ProcessorRequests& processor, const MrCtlItemList& statusList) {
  // Old entries go first, since the two steps below append. Neither queues a change; the new
  // entries read "Unknown" until the next Poll.
  ClearAttributes();
  Initialize(statusList);
  BuildAttributeList(processor);
}

bool MasterControlState::Poll(ProcessorRequests& processor, const MrCtlItemList& statusList) {
  m_rebuildWanted = false;
  UpdateStatuses(statusList);
  // The preset bus is not asked once the program bus fails. Changes queued before the failure stay
  // queued.
  const bool answered = PollBus(processor, MasterControlLink::kProgramBus) && PollBus(processor, MasterControlLink::kPresetBus);
  // An update that found its attribute missing: the processor has changed, so the list is made
  // again (once per poll, after the updates).
  if (answered && m_rebuildWanted) Rebuild(processor);
  return answered;
}

void MasterControlState::Clear() {
  ClearAttributes();
  // With the health back at fault, a processor that returns healthy is reported as a change.
  m_health = kFault;
}

std::vector<MasterControlState::AttributeChange> MasterControlState::TakeAttributeChanges() {
  return std::exchange(m_changes, {});
}

// One value is held, so several changes between two calls yield the latest.
std::optional<std::uint32_t> MasterControlState::TakeHealthChange() { return std::exchange(m_healthChange, std::nullopt); }

void MasterControlState::ClearAttributes() {
  // The index holds positions in this vector, so both are emptied together. Dropping the effects
  // too makes the next poll describe them afresh.
  m_attributes.clear();
  m_index.clear();
  m_effects.clear();
}

void MasterControlState::Rebuild(ProcessorRequests& processor) {
  ClearAttributes();
  MrCtlItemList statusList;
  // Without an answer the status attributes stay out; the next poll whose status list names one
  // misses it and asks for another rebuild.
  if (processor.ReadStatusList(statusList)) Initialize(statusList);
  BuildAttributeList(processor);
}

void MasterControlState::Initialize(const MrCtlItemList& statusList) {
  for (const MrCtlItem& item : statusList) {
    if (const StatusKind* kind = StatusKindOf(item.id)) AddAttribute(kind->attribute, kind->name);
  }
}

void MasterControlState::BuildAttributeList(ProcessorRequests& processor) {
  MrCtlItemList items;
  // Without an answer the list stays short, and a later source update that misses its attribute
  // triggers a rebuild.
  if (!processor.ReadBus(MasterControlLink::kProgramBus, items)) return;
  for (const auto& [id, name] : {std::pair{kProgramVideo, "Program Video"}, {kProgramAudio, "Program Audio"},
                                 {kProgramAudioOver, "Program Audio Over"}, {kPresetVideo, "Preset Video"},
                                 {kPresetAudio, "Preset Audio"}, {kPresetAudioOver, "Preset Audio Over"}}) {
    AddAttribute(id, name);
  }
  for (const MrCtlItem& item : items) {
    const EffectKind* effect = item.id == kEffectSource ? EffectKindOf(item.val1) : nullptr;
    if (effect) AddAttribute(effect->type, effect->name);
  }
}

void MasterControlState::AddAttribute(std::uint32_t id, const std::string& name) {
  // The index is taken before the push, so it is the new entry's position. A repeated ID is
  // appended again, and updates then reach the later entry.
  m_index[id] = static_cast<std::uint32_t>(m_attributes.size());
  Attribute attribute;
  attribute.id = id;
  attribute.name = name;
  m_attributes.push_back(std::move(attribute));
}

void MasterControlState::UpdateStatuses(const MrCtlItemList& statusList) {
  for (const MrCtlItem& item : statusList) {
    if (item.id == kSetupStatusItem) {
      const std::uint32_t health = item.val1 != 0 ? kFault : kHealthy;
      // Health starts as a fault, so a first value of 0 is reported as healthy while a first
      // nonzero value reports nothing.
      if (health != m_health) m_healthChange = m_health = health;
    } else if (const StatusKind* kind = StatusKindOf(item.id)) {
      UpdateStatusAttribute(kind->attribute, item.val1, kind->normal, kind->normalText, kind->otherText, kind->otherHealth);
    }
  }
}

void MasterControlState::UpdateStatusAttribute(std::uint32_t id, std::uint32_t value, std::uint32_t normal,
                                               const char* normalText, const char* otherText, std::uint32_t otherHealth) {
  std::uint32_t position = 0;
  Attribute* attribute = Find(id, &position);
  if (!attribute) {
    m_rebuildWanted = true;
    return;
  }
  // The raw value is compared, not the text: a video reference going from 2 to 3 is a change
  // although both read as a problem.
  if (value == attribute->value) return;
  attribute->description = value == normal ? normalText : otherText;
  attribute->health = value == normal ? kHealthy : otherHealth;
  attribute->value = value;
  Changed(position);
}

bool MasterControlState::PollBus(ProcessorRequests& processor, std::uint32_t bus) {
  MrCtlItemList items;
  if (!processor.ReadBus(bus, items)) return false;
  // Reset for each bus, so that a bus without such an item cannot match replies against the other
  // bus's source.
  m_videoSource = m_audioSource = kUndetermined;
  std::vector<CEnetConnLxepMrCtl::ItemPair> pairs;
  std::set<std::uint32_t> asked;
  for (const MrCtlItem& item : items) {
    switch (item.id) {
      case kVideoSource:
      case kAudioSource:
        (item.id == kVideoSource ? m_videoSource : m_audioSource) = item.val1;
        // Video and audio often share a source, which is asked for once: one reply for source 12
        // updates video from val2 and audio from val3.
        if (asked.insert(item.val1).second) pairs.emplace_back(kSourceCode, item.val1);
        break;
      case kAudioOverSource: pairs.emplace_back(kAudioOverCode, item.val1); break;
      case kEffectState:
        if (Effect* effect = EffectOf(item.val1)) effect->SetBusState(bus, item.val2);
        break;
      case kEffectSource:
        if (const EffectKind* kind = EffectKindOf(item.val1)) {
          pairs.emplace_back(kind->queryCode, item.val2);
          // EffectOf cannot return null here, because the type was just found in the table it
          // looks in.
          EffectOf(item.val1)->SetSource(bus, item.val2);
        }
        break;
      default: break;
    }
  }
  MrCtlItemList reply;
  // Effect sources and states are already stored by now, but their change flags stay set, so the
  // next answered poll still reports them.
  if (!processor.ReadItems(kSourceStatusQuery, pairs, reply)) return false;
  SourceWords keyers, logos, squeezes;
  for (const MrCtlItem& item : reply) {
    switch (item.id) {
      case kSourceCode:
        if (item.val1 == 0) {
          ShowNoSelection(bus);
          break;
        }
        if (item.val1 == m_videoSource) UpdateSourceAttribute(IsProgram(bus) ? kProgramVideo : kPresetVideo, item.val1, item.val2);
        if (item.val1 == m_audioSource) UpdateSourceAttribute(IsProgram(bus) ? kProgramAudio : kPresetAudio, item.val1, item.val3);
        break;
      // Effect words are collected by source number and applied after the loop, so two keyers on
      // one source both find them. Each kind has its own map because a source can have different
      // words in each.
      case kKeyerCode: keyers[item.val1] = {item.val2, item.val3}; break;
      case kLogoCode: logos[item.val1] = {item.val2, kUndetermined}; break;
      case kSqueezeCode: squeezes[item.val1] = {item.val2, item.val3}; break;
      case kAudioOverCode:
        UpdateSourceAttribute(IsProgram(bus) ? kProgramAudioOver : kPresetAudioOver, item.val1, item.val2);
        break;
      default: break;
    }
  }
  UpdateEffects(bus, 1, 3, keyers);
  UpdateEffects(bus, 10, 11, logos);
  UpdateEffects(bus, 20, 20, squeezes);
  return true;
}

void MasterControlState::UpdateSourceAttribute(std::uint32_t id, std::uint32_t source, std::uint32_t status) {
  std::uint32_t position = 0;
  Attribute* attribute = Find(id, &position);
  if (!attribute) {
    m_rebuildWanted = true;
    return;
  }
  // Both must match: source 12 going from status 1 to 5 keeps its description but turns from
  // healthy to warning and is reported.
  if (attribute->value == source && attribute->status == status) return;
  attribute->description = source == 0 ? "No Source Selected" : SourceText(source);
  attribute->value = source;
  attribute->status = status;
  attribute->health = SourceHealth(status);
  Changed(position);
}

// No source on the bus: its video attribute says so (reported), its audio attribute is fine (not
// reported); a bus that stays without a source reports nothing more.
void MasterControlState::ShowNoSelection(std::uint32_t bus) {
  std::uint32_t position = 0;
  Attribute* video = Find(IsProgram(bus) ? kProgramVideo : kPresetVideo, &position);
  if (!video) {
    m_rebuildWanted = true;
    return;
  }
  // The value 0 marks that the missing selection was already shown.
  if (video->value == 0) return;
  // The audio lookup passes no position, so `position` still names the video attribute when
  // Changed is called.
  for (Attribute* attribute : {video, Find(IsProgram(bus) ? kProgramAudio : kPresetAudio)}) {
    if (!attribute) continue;
    attribute->value = 0;
    attribute->status = 1;
    attribute->health = kHealthy;
    attribute->description = attribute == video ? "No Selection" : "OK";
  }
  Changed(position);
}

void MasterControlState::UpdateEffects(std::uint32_t bus, std::uint32_t first, std::uint32_t last, const SourceWords& words) {
  for (std::uint32_t type = first; type <= last; ++type) {
    Effect* effect = EffectOf(type);
    if (!effect) continue;
    // The lookup goes by the program bus's source on both buses. An effect whose source is not
    // among the replies keeps its record.
    const auto found = words.find(effect->program.source);
    if (found == words.end()) continue;
    std::uint32_t position = 0;
    Attribute* attribute = Find(type, &position);
    if (!attribute) {
      m_rebuildWanted = true;
      continue;
    }
    if (effect->UpdateRecord(bus, found->second, *attribute)) Changed(position);
  }
}

MasterControlState::Effect* MasterControlState::EffectOf(std::uint32_t type) {
  if (const auto it = m_effects.find(type); it != m_effects.end()) return &it->second;
  const EffectKind* kind = EffectKindOf(type);
  if (!kind) return nullptr;
  // Created on first use with everything undetermined. Map entries do not move on insertion, so
  // the pointer holds until ClearAttributes.
  return &m_effects.emplace(type, Effect{static_cast<Effect::Kind>(kind->kind), {}, {}, false, false}).first->second;
}

// The pointer goes into the vector and dies when the list is rebuilt, which is why updates only
// request a rebuild. `position` is left alone when nothing is found.
MasterControlState::Attribute* MasterControlState::Find(std::uint32_t id, std::uint32_t* position) {
  const auto it = m_index.find(id);
  if (it == m_index.end() || it->second >= m_attributes.size()) return nullptr;
  if (position) *position = it->second;
  return &m_attributes[it->second];
}

// Queues a copy, so the attribute must be complete before the call; later updates or a rebuild do
// not alter what was queued.
void MasterControlState::Changed(std::uint32_t position) { m_changes.push_back({position, m_attributes[position]}); }

}  // namespace lx::snmp
