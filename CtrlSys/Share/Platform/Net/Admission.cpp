/*
 * Pairs a predicate with a text that describes it. The factories capture their settings by value
 * and And copies both rules, so a combined Admission does not depend on those it was made from.
 */
#include "Platform/Net/Admission.h"

#include <algorithm>

namespace lx::net {

Admission::Admission(Rule rule, std::string description)
    : m_rule(std::move(rule)), m_description(std::move(description)) {}

Admission Admission::Anyone() {
  return {[](const Ipv4Endpoint&, std::size_t) { return true; }, "anyone"};
}

Admission Admission::LoopbackOnly() {
  return {[](const Ipv4Endpoint& peer, std::size_t) { return (peer.address >> 24) == 127; }, "loopback only"};
}

Admission Admission::From(std::vector<std::uint32_t> addresses) {
  std::string text = "from";
  for (std::uint32_t a : addresses) text += " " + FormatIpv4(a);
  if (addresses.empty()) text += " nobody";
  return {[list = std::move(addresses)](const Ipv4Endpoint& peer, std::size_t) {
            return std::find(list.begin(), list.end(), peer.address) != list.end();
          },
          text};
}

Admission Admission::AtMost(std::size_t connections) {
  // With a limit of 2, a peer is admitted at 0 or 1 open connections and refused at 2.
  return {[connections](const Ipv4Endpoint&, std::size_t open) { return open < connections; },
          "at most " + std::to_string(connections) + " connections"};
}

Admission Admission::And(const Admission& other) const {
  return {[a = m_rule, b = other.m_rule](const Ipv4Endpoint& peer, std::size_t open) {
            return a(peer, open) && b(peer, open);
          },
          m_description + ", " + other.m_description};
}

}  // namespace lx::net
