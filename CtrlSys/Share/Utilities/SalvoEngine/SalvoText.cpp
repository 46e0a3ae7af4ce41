/*
 * Joins looked-up names into the texts of salvo events, so an unknown id appears as the
 * placeholder of SalvoNames inside a full sentence. The two error sentences pass through
 * CutSentence, which limits their bytes; the preview lines are not cut.
 */
#include "Utilities/SalvoEngine/SalvoText.h"

#include <stdexcept>

#include "Platform/Text/TextCodec.h"

namespace lx::salvo {

std::string CutSentence(std::string sentence) {
  // The prefix can end below the limit: 510 one-byte letters followed by a two-byte character keep
  // 510 bytes, not 511. A sentence that fits keeps its length.
  sentence.resize(lx::Utf8Prefix(sentence, kMaxSentenceLength).size());
  return sentence;
}

std::string SwitchingSentence(const SalvoNames& names, std::int32_t dstDevice, std::int32_t dstLevel,
                              std::int32_t srcDevice, std::int32_t srcLevel) {
  return CutSentence("There was an error switching level " + names.LevelName(srcLevel) + " on source " +
             names.DeviceName(srcDevice, srcLevel) + " to level " + names.LevelName(dstLevel) + " on destination " +
             names.DeviceName(dstDevice, dstLevel) + ".");
}

std::string LockProtectSentence(const SalvoNames& names, const LxLPRSetData& entry) {
  // Everything but lock and protect reads as releasing, so a force release shares that word and an
  // unknown value does not throw here as it does in OperationText.
  const char* doing = entry.eOperation == lprLxLock      ? "locking"
                      : entry.eOperation == lprLxProtect ? "protecting"
                                                         : "releasing";
  return CutSentence(std::string("There was an error ") + doing + " level " + names.LevelName(entry.lVLID) + " on device " +
             names.DeviceName(entry.lDevID, entry.lVLID) + ".");
}

std::string OperationText(LxLockProtRel operation) {
  switch (operation) {
    case lprLxLock:
      return "LOCK";
    case lprLxProtect:
      return "PROTECT";
    case lprLxRelease:
      return "RELEASE";
    case lprLxForceRel:
      return "FORCE RELEASE";
    default:
      throw std::invalid_argument("unknown lock/protect operation " + std::to_string(static_cast<int>(operation)));
  }
}

std::string PreviewErrorLine(const std::string& levelName, const std::string& deviceName, const std::string& text) {
  return "*** ERROR [" + levelName + " on " + deviceName + "]: " + text;
}

std::string PreviewNotCheckedLine(const std::string& levelName, const std::string& deviceName) {
  return "*** NOT CHECKED [" + levelName + " on " + deviceName + "]: no answer from the LX4000";
}

}  // namespace lx::salvo
