/*
 * Fills lock tables from the control model and turns lock, crosspoint and port states into the
 * words and sentences of the tally columns. The query only rewrites the values of a table whose
 * keys the caller has already put in. The text helpers keep no state: the sentence builders return
 * an empty string when a name is missing, and the label helpers edit the caller's name in place. A
 * column gathers its sentences first, because AppendMarker looks at them to decide on the plus
 * sign.
 */
#include "TallyShare.h"

#include <vector>

#include "StatusTexts.h"

namespace lx::kc5300 {

void QueryLockProtect(ILxControlModel6Itf& model, LxDevDirection direction, LockTable& table) {
  if (table.empty()) return;
  std::vector<LxLockProtectRequest> requests;
  for (const auto& [key, entry] : table) requests.push_back({key.first, key.second, direction});
  std::vector<LxLPRInfo> answers;
  LxStatus status = sLxFailed;
  if (FAILED(model.GetLockProtectInfo(requests, &answers, &status))) return;
  if (status != sLxSuccess && status != sLxPartialSuccess) return;
  // Answers carry no key here and are matched by position: both loops walk the same map, so the
  // key order is the request order. With fewer answers than keys, the remaining entries keep their
  // state.
  auto answer = answers.begin();
  for (auto& [key, entry] : table) {
    if (answer == answers.end()) break;
    entry = answer->eVLStatus != sLxSuccess ? LockEntry{} : LockEntry{answer->oLPR.eState, answer->oLPR.lUserID};
    ++answer;
  }
}

std::string LockMarker(LxLockProtRel state) {
  switch (state) {
    case lprLxLock: return "\nL  ";
    case lprLxProtect: return "\nP  ";
    case lprLxPathProtect:
    case lprLxPathLock: return "\nI  ";
    default: return "";
  }
}

std::string LockSentence(ILxLocalDB6Itf& db, const LockEntry& entry, std::int32_t ownUser,
                         const std::string& levelName, const std::string& deviceName) {
  // An empty marker doubles as the test for a state not worth a sentence.
  if (LockMarker(entry.state).empty() || entry.user == ownUser) return "";
  std::string user;
  db.GetLxUserNameByID(entry.user, &user);
  if (user.empty() || levelName.empty() || deviceName.empty()) return "";
  return FormatLockProtectText(entry.state, levelName, deviceName, user) + "\n";
}

std::string SwitchSentence(const std::string& sourceLevel, const std::string& source, const std::string& level,
                           const std::string& destination, bool preset, bool tieline) {
  if (sourceLevel.empty() || source.empty() || level.empty() || destination.empty()) return "";
  std::string sentence = FormatCrosspointText(sourceLevel, source, level, destination, preset);
  if (tieline) sentence += " " + FormatTielineText(sourceLevel, level);
  return sentence + "\n";
}

void AppendMarker(std::string& name, const std::string& marker, const std::string& text, bool moreToTell) {
  if (!marker.empty()) {
    name += marker;
    if (!text.empty()) name += "+";
  } else if (moreToTell) {
    name += "\n+";
  }
}

// Offline, free and bypassed replace the whole name, while chop and breakaway add a second line to
// it.
void ApplyStatusWords(LxStatus status, bool showLevel, const std::string& levelPart, std::string& name,
                      std::string* suffix) {
  switch (status) {
    case sLxSuccess:
    case sLxTLSuccess:
    case sLxTLFanInBreakaway:
      if (showLevel && !levelPart.empty()) name += "\n" + levelPart;
      break;
    case sLxRouterOffline:
    case sLxNotActive: name = "Offline"; break;
    case sLxFreeSrc: name = "FREE"; break;
    case sLxSrcChop: name += "\nChop"; break;
    case sLxSrcBreakaway: name += "\nBreakaway"; break;
    case sLxEmbedderBypassed: name = "EmbedOff"; break;
    default:
      if (suffix == nullptr) break;
      // Each port kind covers three consecutive status values: base, base + 1 and base + 2 give
      // the arrow, base + 3 does not.
      if (status >= sLxMCPortMasterPointToPoint && status <= sLxMCPortMasterPointToPoint + 2) *suffix = "  <--";
      if (status >= sLxMCPortSlavePointToPoint && status <= sLxMCPortSlavePointToPoint + 2) *suffix = "  -->";
      break;
  }
}

}  // namespace lx::kc5300
