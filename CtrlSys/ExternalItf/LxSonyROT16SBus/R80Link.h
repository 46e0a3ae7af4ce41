// One configured R80: a thread that connects to it (and again 3 s after every loss), and per
// connection the receive loop (acknowledgements, link control, equipment type, switch requests
// carried out as takes, physical assignment answers into the terminal map) and the update loop
// (the full crosspoint state, the names, then every change queued for this R80). Both loops send
// through one lock, so each message leaves whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ExternalItf/LxSonyROT16SBus/CrosspointModel.h"
#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"
#include "ExternalItf/LxSonyROT16SBus/TerminalMap.h"

namespace lx::sbus {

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
};

class R80Link {
 public:
  // `controller`: where each connection's adapter follows the crosspoints of the R80's own routers.
  R80Link(SonyR80Params params, CLX4000Crosspoints& model, ControllerSettings controller, SbusLogSink log,
          std::string mapFolder, std::uint16_t port = kR80Port, R80LinkTiming timing = {});
  // Stops the link and waits for its threads.
  ~R80Link();
  R80Link(const R80Link&) = delete;
  R80Link& operator=(const R80Link&) = delete;

  void Stop();
  bool IsValid() const { return m_valid; }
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

  void Run();
  int Connect();
  bool Sleep(std::uint32_t ms);  // false when stopping
  void Log(LxLocalLogMode level, const std::string& text) const;

  const SonyR80Params m_params;
  CLX4000Crosspoints& m_model;
  const ControllerSettings m_controller;
  const SbusLogSink m_log;
  const std::uint16_t m_port;
  const R80LinkTiming m_timing;
  R80TerminalMap m_map;
  std::atomic<bool> m_valid{false};
  std::atomic<bool> m_stopping{false};
  std::mutex m_sleepLock;
  std::condition_variable m_wake;
  std::mutex m_socketLock;
  int m_socket = kInvalidSocket;  // the current connection's, so that Stop can end its reads
  std::thread m_thread;
};

}  // namespace lx::sbus
