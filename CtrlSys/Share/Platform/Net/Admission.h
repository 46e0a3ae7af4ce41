// lx::net::Admission: who a TCP acceptor lets in, as a value: a rule over the peer's address
// and the number of connections already open, with a text for the owner's log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Net/Endpoint.h"

namespace lx::net {

class Admission {
 public:
  using Rule = std::function<bool(const Ipv4Endpoint& peer, std::size_t openConnections)>;

  static Admission Anyone();
  static Admission LoopbackOnly();                              // 127.0.0.0/8
  static Admission From(std::vector<std::uint32_t> addresses);  // host order
  static Admission AtMost(std::size_t connections);             // open ones, this one not counted
  Admission(Rule rule, std::string description);

  // Both rules must admit; the descriptions are joined.
  Admission And(const Admission& other) const;

  bool Admits(const Ipv4Endpoint& peer, std::size_t openConnections) const { return m_rule(peer, openConnections); }
  const std::string& Description() const { return m_description; }

 private:
  Rule m_rule;
  std::string m_description;
};

}  // namespace lx::net
