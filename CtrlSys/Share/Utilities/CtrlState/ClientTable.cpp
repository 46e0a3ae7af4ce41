/*
 * Keeps one record per client address and port and reports clients that fall silent or come back.
 * It has no timer of its own: a status query enters through UpdateClientStats, which adds or
 * updates the record and then runs the silence check and the periodic dump if they are due. When
 * no client asks, neither of them runs. Names arrive apart from the queries and only label a
 * record that exists. Times are 32-bit tick counts, compared by unsigned subtraction so that a
 * wrap does no harm.
 */
#include "Utilities/CtrlState/ClientTable.h"

#include <algorithm>

#include "Utilities/CtrlState/Ipv4Text.h"

namespace {

constexpr std::uint32_t kClientCheckPeriodMs = 5000;
constexpr std::uint32_t kClientDumpPeriodMs = 1800000;
constexpr double kSilentIntervals = 6.0;
constexpr std::size_t kDumpLineWidth = 79;

std::string ClientText(const std::string& name, std::uint32_t address, std::uint16_t port) {
  std::string text;
  if (!name.empty()) text = " client name: " + name + ", ";
  return text + "client address: " + lx::FormatDottedIPv4(address) + ", client port: " + std::to_string(port);
}

std::string ClientText(const LxControllerStateClientRecord& client) {
  return ClientText(client.name, client.address, client.port);
}

// The clients a silence check found changed one way: how many, and the one to name.
struct ChangedClients {
  std::size_t count = 0;
  // Points into the table's map, so it holds only while that record is not erased.
  const LxControllerStateClientRecord* named = nullptr;
  std::uint32_t namedSince = 0;

  // Names the client silent longest.
  void Add(const LxControllerStateClientRecord& client, std::uint32_t since) {
    // The first client is taken even when its time is 0, so named is set whenever count is above
    // 0. On a tie the earlier one stays.
    if (count++ == 0 || since > namedSince) {
      named = &client;
      namedSince = since;
    }
  }
};

}  // namespace

// m_newClients is built from the member m_log, as the parameter has been moved from by then; m_log
// must stay declared before it. A capacity of 0 becomes 1, because MakeRoom needs a record to
// erase.
LxControllerStateClientTable::LxControllerStateClientTable(LxStatusLogSink log, std::size_t capacity)
    : m_log(std::move(log)),
      m_newClients(m_log, llmLxSystemEvents, "UDPServerConnector received msgs from NEW clients"),
      m_capacity(std::max<std::size_t>(capacity, 1)) {}

void LxControllerStateClientTable::UpdateClientStats(std::uint32_t address, std::uint16_t port, std::uint32_t now) {
  if (!m_timersStarted) {
    // Both periods start at the first query; counted from 0, a large tick count would set off the
    // check and the dump at once.
    m_lastCheck = m_lastDump = now;
    m_timersStarted = true;
  }
  const Key key(address, port);
  const auto found = m_clients.find(key);
  if (found == m_clients.end()) {
    // Room is made before the new record goes in, so the table never exceeds its capacity and the
    // newcomer cannot be the one erased.
    if (m_clients.size() >= m_capacity) MakeRoom(now);
    m_clients.emplace(key, LxControllerStateClientRecord{address, port, "", LxControllerClientRequestStats(now)});
    m_newClients.Write("UDPServerConnector received msg from NEW client: " + ClientText("", address, port), now);
  } else {
    found->second.stats.RecordRequest(now);
  }
  // Runs for known clients too, so that a held-back summary need not wait for another new client.
  m_newClients.Flush(now);

  // Comes after the request was recorded, so the client that just asked is judged by a time of 0.
  if (now - m_lastCheck > kClientCheckPeriodMs) {
    CheckForSilentClients(now);
    m_lastCheck = now;
  }
  if (now - m_lastDump > kClientDumpPeriodMs) {
    LogClientConnections(llmLxDebug, now);
    m_lastDump = now;
  }
}

// The table must not be empty. An erased client that asks again starts as a new one, without its
// name and its learned interval.
void LxControllerStateClientTable::MakeRoom(std::uint32_t now) {
  // Tick counts wrap: "idle longest" compares the times since the last requests.
  const auto oldest = std::max_element(m_clients.begin(), m_clients.end(), [now](const auto& a, const auto& b) {
    // With now at 5 and a last request at 4294967290, the difference is 11 ms, not a huge span.
    return now - a.second.stats.LastRequest() < now - b.second.stats.LastRequest();
  });
  // Warns once until Clear, not for each record pushed out.
  if (!m_reportedFull) {
    m_log(llmLxWarnings, "UDPServerConnector client table full (" + std::to_string(m_capacity) +
                             " clients): the client idle longest makes room for each new one.");
    m_reportedFull = true;
  }
  m_clients.erase(oldest);
}

void LxControllerStateClientTable::CheckForSilentClients(std::uint32_t now) {
  ChangedClients silenced;
  ChangedClients restarted;
  for (auto& [unused, client] : m_clients) {
    const std::uint32_t since = now - client.stats.LastRequest();
    // With an expected interval of 2000 ms a client is silent from 12001 ms on. The product is
    // taken as a double, since six times a large interval would overflow 32 bits.
    const bool silent = static_cast<double>(since) > kSilentIntervals * client.stats.ExpectedInterval();
    // Only a change since the last check is reported. A silence that begins and ends between two
    // checks leaves no trace.
    if (silent == client.stats.IsSilent()) continue;
    client.stats.SetSilent(silent);
    (silent ? silenced : restarted).Add(client, since);
  }
  if (silenced.count > 0) {
    const auto& client = *silenced.named;
    const std::string who = silenced.count == 1 ? "client: " + ClientText(client)
                                                : std::to_string(silenced.count) + " clients, the longest silent: " +
                                                      ClientText(client);
    m_log(llmLxErrors, "UDPServerConnector NO MSG received from " + who + ", time since last request(ms): " +
                           std::to_string(silenced.namedSince) +
                           ", avg req time: " + std::to_string(client.stats.ExpectedInterval()));
  }
  // The time given here runs from the client's newest request, so it does not tell how long the
  // silence lasted.
  if (restarted.count > 0) {
    const std::string who = restarted.count == 1 ? "client: " + ClientText(*restarted.named)
                                                 : std::to_string(restarted.count) + " clients, among them: " +
                                                       ClientText(*restarted.named);
    m_log(llmLxWarnings, "UDPServerConnector RESTARTED receiving msgs from " + who +
                             ", time since last request(ms): " + std::to_string(restarted.namedSince));
  }
}

void LxControllerStateClientTable::LogClientConnections(LxLocalLogMode level, std::uint32_t now) const {
  std::string title = "UDPServerConnector log all client connections ....";
  title.resize(kDumpLineWidth, '-');
  m_log(level, title);
  for (const auto& [unused, client] : m_clients) {
    m_log(level, "UDPServerConnector client: " + ClientText(client) +
                     ", time since last request(ms): " + std::to_string(now - client.stats.LastRequest()));
  }
  m_log(level, std::string(kDumpLineWidth, '-'));
}

// Neither adds a record nor counts as a request, so the silence time runs on. The name of an
// unknown client is logged but not kept.
void LxControllerStateClientTable::UpdateClientName(std::uint32_t address, std::uint16_t port, const std::string& name) {
  const std::string text = ClientText(name, address, port);
  const auto found = m_clients.find(Key(address, port));
  if (found != m_clients.end()) {
    found->second.name = name;
  } else {
    m_log(llmLxSystemEvents, "Possible NEW client not found in map: " + text);
  }
  m_log(llmLxSystemEvents, "Client name receieved: " + text);
}

// The check and dump periods run on across a clear; only the warning about a full table is armed
// again.
void LxControllerStateClientTable::Clear() {
  m_clients.clear();
  m_reportedFull = false;
}
