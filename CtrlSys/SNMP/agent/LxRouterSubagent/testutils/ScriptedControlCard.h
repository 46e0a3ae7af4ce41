// A frame's control card for tests: answers the LXEP status query on a real TCP socket of
// 127.0.0.1 with the status the test sets (and changes while it runs), falls silent, or answers
// with words that do not hold what they announce.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "LxRouterSubagent/FrameStatus.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace lx::snmp::router::testing {

class ScriptedControlCard {
 public:
  // On `port` of 127.0.0.1, or another loopback `address` (host order); 0 takes a free one.
  explicit ScriptedControlCard(FrameStatus status, std::uint16_t port = 0, std::uint32_t address = 0x7F000001);
  std::uint16_t Port() const { return m_server.Port(); }
  void SetStatus(const FrameStatus& status);
  void SetSilent(bool silent);
  // Answers these words in place of a status record.
  void SetRawReply(std::vector<std::uint32_t> words);
  int StatusQueries() const;

  // A healthy LX2075 (two power supplies, three fans), active, answering as the primary card.
  static FrameStatus HealthyLx2075();

 private:
  lx::testing::FakeLxepServer::Writes Answer(const lx::testing::LxepRequest& request);

  mutable std::mutex m_mutex;
  FrameStatus m_status;
  std::optional<std::vector<std::uint32_t>> m_raw;
  bool m_silent = false;
  int m_queries = 0;
  lx::testing::FakeLxepServer m_server;
};

}  // namespace lx::snmp::router::testing
