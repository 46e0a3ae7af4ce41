// One configured R80, served on the process's network loop (no thread of its own): it connects
// to the R80 (each attempt within a deadline, again a second after a failed one and 3 s after
// every loss) and, per connection, reads its messages (acknowledgements, link control,
// equipment type, physical assignment answers into the terminal map) and sends it the full
// crosspoint state, the names, then every change queued for this R80, paced by the loop's
// timers. The R80's switch requests are carried out as takes by the workers the links share,
// one at a time and in order. Sends are queued on the connection, each message whole, and never
// wait for the R80; what does not fit is refused and counted, logged once as the R80 stops taking
// them and once as it reads again, when each crosspoint it was not told goes out as it now stands.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/CrosspointModel.h"
#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"
#include "ExternalItf/LxSonyROT16SBus/TerminalMap.h"
#include "ExternalItf/share/RequestWorkers.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/Timer.h"
#include "Platform/Service/ServingMark.h"
#include "Platform/Sys/ReplaceableCallback.h"

namespace lx::sbus {

class CSonyR80Crosspoints;

inline constexpr std::uint16_t kR80Port = 8004;

// The pacing of a link; the defaults are the service's.
struct R80LinkTiming {
  std::uint32_t startDelayMs = 1000;
  std::uint32_t connectRetryMs = 1000;
  std::uint32_t reconnectPauseMs = 3000;
  std::uint32_t receiveTimeoutS = 2;
  std::uint32_t validPollMs = 500;
  std::uint32_t beforeStateMs = 1000;
  std::uint32_t mapAnswersMs = 15000;
  std::uint32_t mapRequestMs = 200;
  std::uint32_t beforeNamesMs = 2000;
  std::uint32_t changePollMs = 1;
  std::uint32_t connectDeadlineMs = 5000;  // an R80 that does not answer an attempt in it is tried again
};

class R80Link {
 public:
  // `controller`: where the link's adapter follows the crosspoints of the R80's own routers;
  // `takes`: the workers that carry out the R80's switch requests.
  R80Link(SonyR80Params params, CLX4000Crosspoints& model, extitf::RequestWorkers& takes,
          ControllerSettings controller, SbusLogSink log, std::string mapFolder, std::uint16_t port = kR80Port,
          R80LinkTiming timing = {});
  // Stops the link and waits for a take under way. Not from a handler of the network loop.
  ~R80Link();
  R80Link(const R80Link&) = delete;
  R80Link& operator=(const R80Link&) = delete;

  void Stop();
  bool IsValid() const { return m_valid; }
  // Whether the link is connected to its R80 now; any thread.
  bool IsConnected() const { return m_connected; }
  // What the link tells of its application: served once its R80 has made it valid (a Primary
  // Start), not its TCP connection alone, for an R80 that takes the connection and never speaks
  // serves nobody; absent while the R80 did not take the last attempt; not tried before the first
  // attempt ended. Any thread.
  ServingState Serving() const;
  // Called (on the network loop) each time the link connects to its R80, loses it, becomes valid
  // or no longer is, or fails its first attempt (after either, or the first of all). Setting
  // another (or none) waits for a call under way.
  void SetConnectionListener(std::function<void()> listener) { m_connectionListener.Set(std::move(listener)); }
  const SonyR80Params& Params() const { return m_params; }

  // The Sony level slot of a physical level the R80 may use.
  std::optional<std::int32_t> SlotForPhysLevel(std::int32_t physLevelId) const;
  // The physical level ID of a slot, when it names one, with its level number (0 when unknown).
  struct SlotLevel {
    std::int32_t id = 0;
    std::int32_t number = 0;
  };
  std::optional<SlotLevel> PhysLevelForSlot(std::int32_t slot) const;
  // The slot's physical level ID when the level is enabled, else -1.
  std::int32_t EnabledPhysLevel(std::int32_t slot) const;
  // A connection that keeps failing is logged at a falling rate: on the 1st, 2nd, 4th, 8th, ...
  // failed attempt in a row, each line with the count, so that an R80 away for hours writes a
  // few lines, not one a second.
  static bool ReportsFailedAttempt(std::uint32_t failures);

 private:
  class Connection;

  // Loop thread: one attempt, and what follows its outcome.
  void Connect();
  void Connected(const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection);
  // Loop thread: the connection ended; the next attempt after the pause.
  void Ended(const std::shared_ptr<Connection>& connection);
  // A change on the R80's own routers (any thread): to the current connection, on the loop.
  void OwnSwitch(const PendingSwitch& change);
  // Loop thread: a matrix switch request, queued for the workers; a worker: its takes.
  void QueueTakes(const SbusFrame& frame);
  void TakeRequest(const std::vector<CrosspointGroup>& groups);
  // A switch request not carried out changes nothing the R80 would hear of: it is sent the
  // destination's crosspoint as it stays; false when the destination is not known on the level.
  bool TellUnmade(std::int32_t slot, std::int32_t levelId, std::uint16_t destination);
  // A switch request on a Sony level this R80 has no level for: logged once per level.
  void ReportUnconfiguredLevel(std::int32_t slot);
  // A switch request that could be neither carried out nor told as it stays is refused (S-Bus NAK).
  void Refuse();
  // Terminals of slot 0 through the terminal map; false when neither was translated.
  bool TranslateForTake(std::uint16_t& source, std::uint16_t& destination);
  void NoteConnected(bool connected);
  // Loop thread: the link's validity, told to the listener when it changes.
  void SetValid(bool valid);
  void Log(LxLocalLogMode level, const std::string& text) const;
  void LogR80(LxLocalLogMode level, const std::string& text) const;  // the line opened by the R80's address

  const SonyR80Params m_params;
  CLX4000Crosspoints& m_model;
  extitf::RequestWorkers::Queue m_takeQueue;  // the R80's switch requests, in order
  std::atomic<std::uint64_t> m_droppedTakes{0};
  std::atomic<std::uint32_t> m_unconfiguredLogged{0};  // a bit per Sony level logged as not configured
  const ControllerSettings m_controller;
  const SbusLogSink m_log;
  const std::uint16_t m_port;
  const R80LinkTiming m_timing;
  R80TerminalMap m_map;
  std::atomic<bool> m_valid{false};
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_attemptFailed{false};  // the last attempt found no R80 that took it, none since
  std::atomic<bool> m_attempted{false};      // an attempt has ended, connected or not
  lx::ReplaceableCallback<> m_connectionListener;
  lx::net::IoContext& m_loop;
  // The loop's: the attempt under way, the pause before the next, the current connection.
  lx::net::TcpClient m_client;
  lx::net::Timer m_retry;
  std::uint32_t m_failures = 0;  // attempts failed in a row
  std::shared_ptr<Connection> m_connection;
  // The crosspoints of the R80's own routers, for as long as the link lasts.
  std::unique_ptr<CSonyR80Crosspoints> m_adapter;
};

}  // namespace lx::sbus
