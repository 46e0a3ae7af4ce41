// The UDP server's table of the clients on this host: one record per client socket (address
// and port) with its request statistics, the check that reports clients falling silent and
// coming back, and the dump of every record. The table is bounded, so that clients coming and
// going on fresh ports cannot grow it without end: when it is full, the record idle longest
// makes room. Used by the server's thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Utilities/CtrlState/ClientRequestStats.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"

// One client of the UDP server as its table keeps it.
struct LxControllerStateClientRecord {
  std::uint32_t address;  // host order
  std::uint16_t port;
  std::string name;
  LxControllerClientRequestStats stats;
};

class LxControllerStateClientTable {
 public:
  // Far more than the clients of one host (each server process keeps one socket), few enough
  // that a check over all of them stays cheap.
  static constexpr std::size_t kDefaultCapacity = 512;

  explicit LxControllerStateClientTable(LxStatusLogSink log, std::size_t capacity = kDefaultCapacity);

  // A status query from the client at `now` (tick count): adds its record or counts the
  // request, then runs the silence check every 5 s and the dump every 30 minutes. A new client
  // is logged when it opens a minute; the others of that minute are summed up in one line.
  void UpdateClientStats(std::uint32_t address, std::uint16_t port, std::uint32_t now);
  // A client-name message: the record of that client takes the name.
  void UpdateClientName(std::uint32_t address, std::uint16_t port, const std::string& name);
  // Every record, one line each, between a title line and a closing line.
  void LogClientConnections(LxLocalLogMode level, std::uint32_t now) const;
  void Clear();
  std::size_t Size() const { return m_clients.size(); }

 private:
  using Key = std::pair<std::uint32_t, std::uint16_t>;
  void MakeRoom(std::uint32_t now);
  // Marks the clients that fell silent or came back; one line for each kind of change, naming
  // the client when it is one, counting them when there are more.
  void CheckForSilentClients(std::uint32_t now);

  LxStatusLogSink m_log;
  LxRateLimitedLogLine m_newClients;
  std::size_t m_capacity;
  std::map<Key, LxControllerStateClientRecord> m_clients;
  bool m_reportedFull = false;
  bool m_timersStarted = false;
  std::uint32_t m_lastCheck = 0;
  std::uint32_t m_lastDump = 0;
};
