/*
 * Answers status queries from whatever the test last set: a status encoded afresh for each reply,
 * or raw words that take its place. The setters and the server's callback share this state under
 * one mutex, so a test can change it while queries arrive.
 */
#include "LxRouterSubagent/testutils/ScriptedControlCard.h"

namespace lx::snmp::router::testing {

ScriptedControlCard::ScriptedControlCard(FrameStatus status, std::uint16_t port, std::uint32_t address)
    : m_status(std::move(status)),
      m_server([this](const lx::testing::LxepRequest& request) { return Answer(request); }, port, address) {}

void ScriptedControlCard::SetStatus(const FrameStatus& status) {
  std::lock_guard lock(m_mutex);
  m_status = status;
  // Drops any raw reply, which would otherwise keep hiding the new status.
  m_raw.reset();
}

void ScriptedControlCard::SetSilent(bool silent) {
  std::lock_guard lock(m_mutex);
  m_silent = silent;
}

void ScriptedControlCard::SetRawReply(std::vector<std::uint32_t> words) {
  std::lock_guard lock(m_mutex);
  m_raw = std::move(words);
}

int ScriptedControlCard::StatusQueries() const {
  std::lock_guard lock(m_mutex);
  return m_queries;
}

lx::testing::FakeLxepServer::Writes ScriptedControlCard::Answer(const lx::testing::LxepRequest& request) {
  std::lock_guard lock(m_mutex);
  // Other requests, and queries without a first word to echo, get no reply and are not counted.
  if (request.code != 0x5000 || request.body.empty()) return {};
  // Counted before the silence check, so a test can still see the queries that a silent card
  // leaves unanswered.
  ++m_queries;
  if (m_silent) return {};
  // The reply repeats the query's first word ahead of the record.
  std::vector<std::uint32_t> fields{request.body[0]};
  const std::vector<std::uint32_t> words = m_raw ? *m_raw : EncodeFrameStatus(m_status);
  fields.insert(fields.end(), words.begin(), words.end());
  return {lx::testing::LxepReply(0x80005000u, request.sequence, fields)};
}

FrameStatus ScriptedControlCard::HealthyLx2075() {
  FrameStatus status;
  status.deviceId = 78;
  status.activeCard = 1;
  status.health = 1;
  status.otherHealth = 1;
  status.otherState = 1;
  // Codes 1 to 7 land at indexes 0 to 6, so the fan alarm, code 6, is alarms[5].
  for (std::uint32_t code = 1; code <= 7; ++code) status.alarms.push_back({code, 0});
  status.powerSupplies = {{1, 1}, {1, 1}};
  status.fans = {1, 1, 1};
  status.videoRefs = {1};
  return status;
}

}  // namespace lx::snmp::router::testing
