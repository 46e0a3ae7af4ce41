/*
 * Asks the device control for the present state of each item and turns every state that would stop
 * a take or a lock/protect entry into an error line. Answers are matched to requests by index.
 * `released` holds the items that earlier lines free: CheckLockProtect reads and extends it,
 * CheckTakes only reads it, so the checks must run in the order of the salvo's lines on the same
 * set. A query that fails as a whole ends its check without a line.
 */
#include "Utilities/SalvoEngine/SalvoPreview.h"

#include "Utilities/SalvoEngine/SalvoText.h"

namespace lx::salvo {
namespace {

// The line of a lock/protect entry whose item is held: empty when the entry may go ahead.
std::string HeldAgainstEntry(const SalvoNames& names, const LxLPRSetData& entry, const LxLPR& state,
                             std::int32_t user) {
  const bool otherUser = state.lUserID != user;
  switch (state.eState) {
    case lprLxLock:
      // CheckLockProtect has already taken out force releases and the user's own releases, so a
      // release that gets here is another user's. With user 2 running the salvo, a lock held by
      // user 5 stops LOCK, PROTECT and RELEASE, while a lock held by user 2 stops only PROTECT.
      if ((entry.eOperation == lprLxLock && otherUser) || entry.eOperation == lprLxProtect ||
          entry.eOperation == lprLxRelease) {
        return "LOCKED BY " + names.UserName(state.lUserID);
      }
      return {};
    case lprLxProtect:
      // Unlike a lock, a protect lets its own user both protect again and lock.
      if (((entry.eOperation == lprLxLock || entry.eOperation == lprLxProtect) && otherUser) ||
          entry.eOperation == lprLxRelease) {
        return "PROTECTED BY " + names.UserName(state.lUserID);
      }
      return {};
    case lprLxPathProtect:
      return "PATH PROTECTED";
    case lprLxPathLock:
      return "PATH LOCKED";
    default:
      return {};
  }
}

// The line of a take's destination or source whose state stops the take: empty when none.
std::string HeldAgainstTake(const LxLPR& state, std::int32_t user) {
  const bool otherUser = state.lUserID != user;
  switch (state.eState) {
    // A lock stops a take even for the user who holds it; a protect stops only other users. The
    // two path states below differ in the same way.
    case lprLxLock:
      return "LOCKED";
    case lprLxProtect:
      return otherUser ? "PROTECTED" : "";
    case lprLxPathProtect:
      return otherUser ? "PATH PROTECTED" : "";
    case lprLxPathLock:
      return "PATH LOCKED";
    default:
      return {};
  }
}

}  // namespace

void CheckLockProtect(const SalvoContext& context, const std::vector<LxLPRSetData>& entries, ReleasedItems& released,
                      std::vector<std::string>* lines) {
  if (entries.empty()) return;
  std::vector<LxLockProtectRequest> requests;
  for (const LxLPRSetData& entry : entries) requests.push_back({entry.lDevID, entry.lVLID, entry.eDirection});
  std::vector<LxLPRInfo> info;
  LxStatus status = sLxSuccess;
  if (FAILED(context.devControl->GetLockProtectInfo(requests, &info, &status))) return;
  const SalvoNames names(context.localDb);
  for (std::size_t i = 0; i < entries.size() && i < info.size(); ++i) {
    const LxLPRSetData& entry = entries[i];
    const auto key = std::make_tuple(entry.lDevID, entry.lVLID, entry.eDirection);
    // The queried state dates from before the salvo and still shows the old lock, so an item freed
    // by an earlier line or entry must be skipped here.
    if (released.contains(key)) continue;
    const LxLPR& state = info[i].oLPR;
    if (entry.eOperation == lprLxForceRel || (entry.eOperation == lprLxRelease && state.lUserID == context.userId)) {
      released.insert(key);
      continue;
    }
    const std::string text = HeldAgainstEntry(names, entry, state, context.userId);
    if (!text.empty()) {
      lines->push_back(PreviewErrorLine(names.LevelName(entry.lVLID), names.DeviceName(entry.lDevID, entry.lVLID), text));
    }
  }
}

void CheckTakes(const SalvoContext& context, std::int32_t dstDevice, const std::vector<LxDevTakeData2>& takes,
                const ReleasedItems& released, std::vector<std::string>* lines) {
  if (takes.empty()) return;
  std::vector<LxDevIDAndVLID> dsts;
  std::vector<LxLockProtectRequest> srcs;
  for (const LxDevTakeData2& take : takes) {
    dsts.push_back({dstDevice, take.lDstVLID});
    srcs.push_back({take.lSrcDevID, take.lSrcVLID, ddLxSource});
  }
  std::vector<LxDevDstXPTAndLPRInfo> dstInfo;
  std::vector<LxLPRInfo> srcInfo;
  LxStatus status = sLxSuccess;
  // Both queries come before the first line is written, so if either fails `lines` stays as it
  // was.
  if (FAILED(context.devControl->GetXPTAndLPRForDsts(dsts, &dstInfo, &status))) return;
  if (FAILED(context.devControl->GetLockProtectInfo(srcs, &srcInfo, &status))) return;
  const SalvoNames names(context.localDb);
  for (std::size_t i = 0; i < takes.size() && i < dstInfo.size(); ++i) {
    const std::int32_t level = takes[i].lDstVLID;
    // Checked ahead of `released`, because freeing a lock does not clear a destination's error
    // status. One destination can give two lines, one for its status and one for its hold.
    const std::string statusText = names.StatusText(dstInfo[i].eDstStatus);
    if (!statusText.empty()) {
      lines->push_back(PreviewErrorLine(names.LevelName(level), names.DeviceName(dstDevice, level), statusText));
    }
    if (released.contains({dstDevice, level, ddLxDestination})) continue;
    const LxLPR& state = dstInfo[i].oDstLPR;
    const std::string text = HeldAgainstTake(state, context.userId);
    if (text.empty()) continue;
    // A lock names the destination by its general name.
    const std::int32_t nameLevel = state.eState == lprLxLock ? 0 : level;
    lines->push_back(PreviewErrorLine(names.LevelName(level), names.DeviceName(dstDevice, nameLevel), text));
  }
  // A second pass, so the lines of all destinations stand before those of the sources. A held
  // source that feeds two takes gives its line twice.
  for (std::size_t i = 0; i < takes.size() && i < srcInfo.size(); ++i) {
    const LxDevTakeData2& take = takes[i];
    if (released.contains({take.lSrcDevID, take.lSrcVLID, ddLxSource})) continue;
    const std::string text = HeldAgainstTake(srcInfo[i].oLPR, context.userId);
    if (!text.empty()) {
      lines->push_back(PreviewErrorLine(names.LevelName(take.lSrcVLID), names.DeviceName(take.lSrcDevID, take.lSrcVLID),
                                        text));
    }
  }
}

}  // namespace lx::salvo
