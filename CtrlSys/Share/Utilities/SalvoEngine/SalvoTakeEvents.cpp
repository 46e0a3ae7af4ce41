// The take events: one level, all levels through the preset mapping, the previous source.
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SalvoEngine/SalvoEventClasses.h"
#include "Utilities/SalvoEngine/SalvoPreview.h"
#include "Utilities/SalvoEngine/SalvoText.h"
#include "Utilities/Routing/PresetMapper.h"

namespace lx::salvo {
namespace {

// Builds one entry of a take call. The braces initialise the fields that are not set here, and the
// master choice travels as a number in the router flag.
LxDevTakeData2 MakeTake(std::int32_t dstLevel, std::int32_t srcDevice, std::int32_t srcLevel,
                        Master master = Master::None) {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = srcDevice;
  take.lSrcVLID = srcLevel;
  take.eTakeMode = tmLxAutomatic;
  take.oTakeFlags.cMCRouterFlag = static_cast<std::int8_t>(master);
  return take;
}

std::string MasterSuffix(Master master) {
  switch (master) {
    case Master::Source:
      return " [SOURCE MASTER]";
    case Master::Broadcast:
      return " [BROADCAST MASTER]";
    default:
      return {};
  }
}

}  // namespace

// Runs the event as one call for its one destination: the subclass's Takes() works out the
// entries, the device control carries them out, and Record() judges the answers. An event without
// takes fails and makes no call.
bool CLxTakesSalvoEvent::Execute(const SalvoContext& context) {
  if (context.devControl == nullptr || context.localDb == nullptr) return false;
  const std::vector<LxDevTakeData2> takes = Takes(context);
  if (takes.empty()) return false;
  std::vector<LxStatus> statuses;
  // Starts as failed, so a call that succeeds without setting it does not hand Record() a success.
  LxStatus overall = sLxFailed;
  // A call that fails as a whole adds no error entries; the false result is its only trace.
  if (FAILED(context.devControl->TakeByMode(context.userId, Destination(), context.allowTielines, takes, &statuses,
                                            &overall))) {
    return false;
  }
  return Record(context, takes, statuses, overall);
}

// Pairs takes and statuses by index and words an error for each take that did not succeed.
// `overall` goes along for takes whose own status is absent.
bool CLxTakesSalvoEvent::Record(const SalvoContext& context, std::span<const LxDevTakeData2> takes,
                                std::span<const LxStatus> statuses, LxStatus overall) {
  const SalvoNames names(context.localDb);
  const std::int32_t dst = Destination();
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const LxStatus status = ItemStatus(statuses, i, overall);
    if (status != sLxSuccess) {
      AddError(status, SwitchingSentence(names, dst, takes[i].lDstVLID, takes[i].lSrcDevID, takes[i].lSrcVLID));
    }
  }
  // Looks at the event's whole error list, so an error recorded before this call also makes the
  // result false.
  return m_errors.empty();
}

void CLxTakesSalvoEvent::Preview(const SalvoContext& context, ReleasedItems& released,
                                 std::vector<std::string>* lines) {
  // Written before the pointers are checked, so the event shows up even when nothing can be
  // tested; without a database the names in it are empty.
  lines->push_back(GetDescription(SalvoNames(context.localDb)));
  if (context.devControl == nullptr || context.localDb == nullptr) return;
  try {
    // Takes() stays inside the try because it may query the database and the device control
    // itself.
    CheckTakes(context, m_operation.destDevice, Takes(context), released, lines);
  } catch (...) {
    // A check that fails ends this event's preview; the description stays.
    LogCaught(context.log, "CLxTakesSalvoEvent::Preview()");
  }
}

std::vector<LxDevTakeData2> CLxTakeSalvoEvent::Takes(const SalvoContext&) const {
  // One entry in every case, with the ids as the salvo gives them; whether they exist is not
  // checked here.
  return {MakeTake(m_operation.destLevel, m_operation.sourceDevice, m_operation.sourceLevel, m_operation.master)};
}

std::string CLxTakeSalvoEvent::GetDescription(const SalvoNames& names) const {
  const Operation& op = m_operation;
  return "TAKE " + names.LevelName(op.sourceLevel) + " on " + names.DeviceName(op.sourceDevice, op.sourceLevel) +
         " to " + names.LevelName(op.destLevel) + " on " + names.DeviceName(op.destDevice, op.destLevel) +
         MasterSuffix(op.master) + ".";
}

// Every destination level of the destination device, ascending, with the source levels the
// preset mapping gives it between the two devices' level sets.
std::vector<LxDevTakeData2> CLxTakeAllSalvoEvent::Takes(const SalvoContext& context) const {
  const SalvoNames names(context.localDb);
  const std::int32_t src = m_operation.sourceDevice, dst = m_operation.destDevice;
  std::optional<std::set<std::int32_t>> sourceLevels = names.DeviceLevels(src, false);
  // An unknown device and a known one without source levels end alike: no takes, and so a failed
  // event.
  if (!sourceLevels || sourceLevels->empty()) return {};
  const std::int32_t srcSet = names.LevelSet(src), dstSet = names.LevelSet(dst);
  const std::optional<std::set<std::int32_t>> dstLevels = names.DeviceLevels(dst, true);
  // LevelSet() answers 0 when it cannot read the set, so this test also keeps a failed lookup away
  // from the mapper.
  if (!dstLevels || dstLevels->empty() || srcSet <= 0 || dstSet <= 0) return {};
  std::vector<LxDevTakeData2> takes;
  for (std::int32_t level : *dstLevels) {
    LxLevelList feeding;
    bool tielineUsed = false;
    CPresetMapper::MapVirtualLevel(srcSet, dstSet, level, *dstLevels, &*sourceLevels, &feeding, &tielineUsed);
    // A destination level fed by several source levels gets a take for each, and one fed by none
    // gets no take. Where source 1 feeds levels 1, 2 and 3 straight through, the takes are 1 from
    // 1.1, 2 from 1.2 and 3 from 1.3.
    for (std::int32_t srcLevel : feeding) takes.push_back(MakeTake(level, src, srcLevel));
  }
  return takes;
}

std::string CLxTakeAllSalvoEvent::GetDescription(const SalvoNames& names) const {
  // No level is passed, so the default of 0 gives each device's general name.
  return "TAKE " + names.DeviceName(m_operation.sourceDevice) + " to " + names.DeviceName(m_operation.destDevice) +
         " on all levels.";
}

// One take per destination level (one, or every one of the device, ascending) from the source
// the router server remembers as the level's previous one.
std::vector<LxDevTakeData2> CLxPreviousSrcSalvoEvent::Takes(const SalvoContext& context) const {
  const std::int32_t dst = m_operation.destDevice;
  std::vector<std::int32_t> levels;
  if (m_operation.keyword == Keyword::PreviousSource) {
    levels.push_back(m_operation.destLevel);
  } else if (const auto own = SalvoNames(context.localDb).DeviceLevels(dst, true)) {
    levels.assign(own->begin(), own->end());
  }
  // Empty for an unknown device or one without destination levels; returning here avoids a query
  // for nothing.
  if (levels.empty()) return {};
  std::vector<LxDevIDAndVLID> requests;
  for (std::int32_t level : levels) requests.push_back({dst, level});
  std::vector<LxDevDstXPTInfo> previous;
  LxStatus status = sLxSuccess;
  if (FAILED(context.devControl->GetPreviousXPTInfo(requests, &previous, &status))) return {};
  std::vector<LxDevTakeData2> takes;
  // Answers match levels by index. If only level 2 of levels 1 to 3 has a previous source, say
  // device 8 level 3, the takes are 1 from 0.0, 2 from 8.3 and 3 from 0.0: the other levels stay
  // in the call and are not dropped silently.
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // A level without an answer is taken from source 0, which the router server refuses.
    const LxDevDstXPTInfo source = i < previous.size() ? previous[i] : LxDevDstXPTInfo{};
    takes.push_back(MakeTake(levels[i], source.lSrcDevID, source.lSrcVLID));
  }
  return takes;
}

std::string CLxPreviousSrcSalvoEvent::GetDescription(const SalvoNames& names) const {
  const std::int32_t dst = m_operation.destDevice;
  if (m_operation.keyword == Keyword::PreviousSource) {
    return "TAKE the PREVIOUS SOURCE to " + names.LevelName(m_operation.destLevel) + " on " +
           names.DeviceName(dst, m_operation.destLevel) + ".";
  }
  return "TAKE the PREVIOUS SOURCE to " + names.DeviceName(dst) + " on all levels.";
}

}  // namespace lx::salvo
