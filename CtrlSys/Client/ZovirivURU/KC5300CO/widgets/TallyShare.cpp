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
  auto answer = answers.begin();
  for (auto& [key, entry] : table) {
    if (answer == answers.end()) break;
    entry = answer->eVLStatus != sLxSuccess ? LockEntry{} : LockEntry{answer->oLPR.eState, answer->oLPR.lUserID};
    ++answer;
  }
}

std::string LockMarker(LxLockProtRel state) {
  switch (state) {
    case lprLxLock: return "L  ";
    case lprLxProtect: return "P  ";
    case lprLxPathProtect:
    case lprLxPathLock: return "I  ";
    default: return "";
  }
}

std::string LockSentence(ILxLocalDB6Itf& db, const LockEntry& entry, std::int32_t ownUser,
                         const std::string& levelName, const std::string& deviceName) {
  if (LockMarker(entry.state).empty() || entry.user == ownUser) return "";
  std::string user;
  db.GetLxUserNameByID(entry.user, &user);
  if (user.empty() || levelName.empty() || deviceName.empty()) return "";
  return FormatLockProtectText(entry.state, levelName, deviceName, user) + "\n";
}

}  // namespace lx::kc5300
