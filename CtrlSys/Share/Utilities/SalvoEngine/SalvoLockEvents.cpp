// The lock/protect events of source and destination levels.
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SalvoEngine/SalvoEventClasses.h"
#include "Utilities/SalvoEngine/SalvoPreview.h"
#include "Utilities/SalvoEngine/SalvoText.h"

namespace lx::salvo {

LxDevDirection CLxLockProtectSalvoEvent::Direction() const {
  const Keyword k = m_operation.keyword;
  // MakeSalvoEvent creates this class for the four lock/protect keywords only, so whatever is not
  // a source keyword here is DestLpr or DestLprAll.
  return k == Keyword::SourceLpr || k == Keyword::SourceLprAll ? ddLxSource : ddLxDestination;
}

bool CLxLockProtectSalvoEvent::AllLevels() const {
  return m_operation.keyword == Keyword::SourceLprAll || m_operation.keyword == Keyword::DestLprAll;
}

std::vector<LxLPRSetData> CLxLockProtectSalvoEvent::Entries(const SalvoContext& context) const {
  const Operation& op = m_operation;
  // A single level comes straight from the operation line, without asking the database whether the
  // device has it.
  if (!AllLevels()) return {{op.device, op.level, op.lockOperation, Direction()}};
  std::vector<LxLPRSetData> entries;
  if (const auto levels = SalvoNames(context.localDb).DeviceLevels(op.device, Direction() == ddLxDestination)) {
    // A device with levels 1 and 2 gives two entries with the same lock operation and direction.
    // When the levels cannot be had, the list stays empty and Execute fails without making a call.
    for (std::int32_t level : *levels) entries.push_back({op.device, level, op.lockOperation, Direction()});
  }
  return entries;
}

bool CLxLockProtectSalvoEvent::Execute(const SalvoContext& context) {
  if (context.devControl == nullptr || context.localDb == nullptr) return false;
  const std::vector<LxLPRSetData> entries = Entries(context);
  if (entries.empty()) return false;
  try {
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxSuccess;
    // A call that fails as a whole returns before any status is read, so the event fails without
    // an error sentence.
    if (FAILED(context.devControl->SetLockProtect(context.userId, entries, &statuses, &overall))) return false;
    const SalvoNames names(context.localDb);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // With three entries, statuses of sLxSuccess and sLxFailed, and an overall sLxSuccess,
      // entries 1 and 2 each add an error: the second was refused, and the third has no answer.
      const LxStatus status = ItemStatus(statuses, i, overall);
      if (status != sLxSuccess) AddError(status, LockProtectSentence(names, entries[i]));
    }
  } catch (...) {
    // The errors collected so far stay. The event fails: a call that never answered is no
    // success, nor is one whose entries were not all read (a refused one may be among them).
    LogCaught(context.log, "CLxLockProtectSalvoEvent::Execute()");
    return false;
  }
  // Execute does not clear m_errors, so this result fits an event that is executed once; errors of
  // an earlier run would make it false again.
  return m_errors.empty();
}

std::string CLxLockProtectSalvoEvent::GetDescription(const SalvoNames& names) const {
  const Operation& op = m_operation;
  const std::string side = Direction() == ddLxSource ? "source" : "destination";
  if (AllLevels()) return OperationText(op.lockOperation) + " all " + side + " levels on " + names.DeviceName(op.device) + ".";
  return OperationText(op.lockOperation) + " " + side + " level " + names.LevelName(op.level) + " on " +
         names.DeviceName(op.device, op.level) + ".";
}

void CLxLockProtectSalvoEvent::Preview(const SalvoContext& context, ReleasedItems& released,
                                       std::vector<std::string>* lines) {
  lines->push_back(GetDescription(SalvoNames(context.localDb)));
  if (context.devControl == nullptr || context.localDb == nullptr) return;
  try {
    // `released` holds what earlier lines let go, so events have to be previewed in file order.
    // The entries are worked out inside the try, so a failure while reading the levels costs only
    // the checks.
    CheckLockProtect(context, Entries(context), released, lines);
  } catch (...) {
    // A check that fails ends this event's preview; the description stays.
    LogCaught(context.log, "CLxLockProtectSalvoEvent::Preview()");
  }
}

}  // namespace lx::salvo
