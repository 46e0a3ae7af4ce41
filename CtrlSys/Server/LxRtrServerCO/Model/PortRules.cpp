/*
 * Answers whether a port may change state or be switched by looking the case up in two maps, each
 * built from a .def file on first use. The wrappers turn their arguments into a key for the shared
 * Lookup.
 */
#include "PortRules.h"

#include <map>
#include <tuple>

namespace {

using ChangeKey = std::tuple<int, int, bool, int>;
using SwitchKey = std::tuple<int, bool, int>;

const std::map<ChangeKey, LxStatus>& ChangeRules() {
  static const std::map<ChangeKey, LxStatus> rules = {
#define LX_LPR_CHANGE_RULE(req, cur, same, side, status) {ChangeKey{req, cur, same, side}, static_cast<LxStatus>(status)},
#include "PortLPRChangeRules.def"
  };
  return rules;
}

const std::map<SwitchKey, LxStatus>& SwitchRules() {
  static const std::map<SwitchKey, LxStatus> rules = {
#define LX_SWITCH_RULE(cur, same, side, status) {SwitchKey{cur, same, side}, static_cast<LxStatus>(status)},
#include "PortSwitchRules.def"
  };
  return rules;
}

template <typename Map, typename Key>
bool Lookup(const Map& rules, const Key& key, LxStatus& status) {
  // On a miss `status` is left untouched, so callers must test the result first. True means only
  // that a rule exists; the rule's own status may still be a refusal.
  const auto it = rules.find(key);
  if (it == rules.end()) return false;
  status = it->second;
  return true;
}

}  // namespace

bool FindLPRChangeRule(LxLockProtRel requested, LxLockProtRel current, bool sameUser, PortSide side,
                       LxStatus& status) {
  return Lookup(ChangeRules(), ChangeKey{requested, current, sameUser, static_cast<int>(side)}, status);
}

bool FindSwitchRule(LxLockProtRel current, bool sameUser, PortSide side, LxStatus& status) {
  return Lookup(SwitchRules(), SwitchKey{current, sameUser, static_cast<int>(side)}, status);
}
