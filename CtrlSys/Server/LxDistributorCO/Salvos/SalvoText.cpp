/*
 * Builds the texts for failed switches, failed lock/protect changes, operation names and preview
 * errors, keeping no state between calls. Level and device names come from the SalvoNames passed
 * in. Only the two failure sentences are limited in length.
 */
#include "SalvoText.h"

#include <stdexcept>

namespace lx::salvo {
namespace {

std::string Cut(std::string sentence) {
  // Shorter sentences pass unchanged; a longer one loses its tail, including the closing full
  // stop.
  if (sentence.size() > kMaxSentenceLength) sentence.resize(kMaxSentenceLength);
  return sentence;
}

}  // namespace

std::string SwitchingSentence(const SalvoNames& names, std::int32_t dstDevice, std::int32_t dstLevel,
                              std::int32_t srcDevice, std::int32_t srcLevel) {
  return Cut("There was an error switching level " + names.LevelName(srcLevel) + " on source " +
             names.DeviceName(srcDevice, srcLevel) + " to level " + names.LevelName(dstLevel) + " on destination " +
             names.DeviceName(dstDevice, dstLevel) + ".");
}

std::string LockProtectSentence(const SalvoNames& names, const LxLPRSetData& entry) {
  // Every operation other than lock and protect reads as "releasing", so a forced release is
  // worded like a plain one.
  const char* doing = entry.eOperation == lprLxLock      ? "locking"
                      : entry.eOperation == lprLxProtect ? "protecting"
                                                         : "releasing";
  return Cut(std::string("There was an error ") + doing + " level " + names.LevelName(entry.lVLID) + " on device " +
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
      // Unlike LockProtectSentence, an unknown value is an error here and gets no default wording.
      throw std::invalid_argument("unknown lock/protect operation " + std::to_string(static_cast<int>(operation)));
  }
}

std::string PreviewErrorLine(const std::string& levelName, const std::string& deviceName, const std::string& text) {
  return "*** ERROR [" + levelName + " on " + deviceName + "]: " + text;
}

}  // namespace lx::salvo
