// The sentences of salvo events: error sentences of refused takes and lock/protect entries, the
// words of lock/protect operations in descriptions, and the error lines of a preview.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces/LxTypes.h"
#include "Utilities/SalvoEngine/SalvoNames.h"

namespace lx::salvo {

// Error sentences are cut to this many bytes, between characters: a sentence cut inside a
// character is no UTF-8, and the bus refuses the whole error list that carries it.
inline constexpr std::size_t kMaxSentenceLength = 511;
std::string CutSentence(std::string sentence);

// "There was an error switching level <src level> on source <src> to level <dst level> on
// destination <dst>.", each device named on its level.
std::string SwitchingSentence(const SalvoNames& names, std::int32_t dstDevice, std::int32_t dstLevel,
                              std::int32_t srcDevice, std::int32_t srcLevel);
// "There was an error locking|protecting|releasing level <level> on device <device>."
std::string LockProtectSentence(const SalvoNames& names, const LxLPRSetData& entry);

// "LOCK", "PROTECT", "RELEASE" or "FORCE RELEASE"; an operation outside 0 to 3 throws.
std::string OperationText(LxLockProtRel operation);

// "*** ERROR [<level> on <device>]: <text>".
std::string PreviewErrorLine(const std::string& levelName, const std::string& deviceName, const std::string& text);
// "*** NOT CHECKED [<level> on <device>]: no answer from the LX4000": a check that got no answer
// (it timed out, or the controller could not be reached) tells nothing about the salvo, so it is
// no error line.
std::string PreviewNotCheckedLine(const std::string& levelName, const std::string& deviceName);

}  // namespace lx::salvo
