// What the tally controls share: the lock tables keyed by (device, virtual level) with the
// state and the user who set it, their query through the control model, and the lock marker and
// sentence with which a column shows a locked or protected entry.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Interfaces/KC5300CO.h"
#include "Interfaces/LXLOCALDBOBJLib.h"

namespace lx::kc5300 {

struct LockEntry {
  LxLockProtRel state = lprLxRelease;  // release until the routers have said otherwise
  std::int32_t user = 0;
};
using LockKey = std::pair<std::int32_t, std::int32_t>;  // device, virtual level
using LockTable = std::map<LockKey, LockEntry>;

// Asks the model for the state of every key; an answer counts only when the call succeeded with
// success or partial success, and a key whose own answer failed becomes release.
void QueryLockProtect(ILxControlModel6Itf& model, LxDevDirection direction, LockTable& table);

// On a line of its own: "L  " for a lock, "P  " for a protect, "I  " for a path protect or lock;
// "" otherwise.
std::string LockMarker(LxLockProtRel state);

// The column's lock sentence for an entry, with its new line: only for a marked entry set by
// another user, when the level, device and user names are all known.
std::string LockSentence(ILxLocalDB6Itf& db, const LockEntry& entry, std::int32_t ownUser,
                         const std::string& levelName, const std::string& deviceName);

// The switch sentence with its new line ("<A> on <B> is preset/switched to <C> on <D>.") and, for
// a preset over a tieline, the tieline sentence inside it; only when all four names are known.
std::string SwitchSentence(const std::string& sourceLevel, const std::string& source, const std::string& level,
                           const std::string& destination, bool preset, bool tieline);

// What follows a shown source: with a marker, the marker and "+" once the column explains
// something; without one, "\n+" when the row has more to tell.
void AppendMarker(std::string& name, const std::string& marker, const std::string& text, bool moreToTell);

// The words a destination status puts on a status button's source name: the source level on a
// second line (`showLevel`) for a plain success, "Offline", "FREE", "Chop", "Breakaway",
// "EmbedOff"; and, when `suffix` is given, the arrow of a multichannel master or slave port.
void ApplyStatusWords(LxStatus status, bool showLevel, const std::string& levelPart, std::string& name,
                      std::string* suffix);

}  // namespace lx::kc5300
