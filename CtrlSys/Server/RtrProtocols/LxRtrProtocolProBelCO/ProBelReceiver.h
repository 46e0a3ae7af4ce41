// Turns what a Probel router sends into reports: cuts the byte stream into messages (SW-P-08
// frames or SW-P-02 messages), answers each SW-P-08 message with ACK or NAK, and hands the
// tallies, connected messages, tally dumps and protect reports to a sink, with the router
// server's numbers (from 1). Messages with a bad checksum, and commands this side has no use
// for, reach no sink. One receiver per connection; it never reads past what arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "LxRtrProtocolProBelCO/ProBelStatusTable.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SwpProtocol/SwpFraming.h"

class CLogFileManager2;

namespace lx::probel {

class ProBelReportSink {
 public:
  // Matrix and level are the protocol's (from 0); destination, source and device the router
  // server's (device as the router sent it).
  virtual void OnCrosspoint(std::uint32_t matrix, std::uint32_t level, std::int32_t destination,
                            std::int32_t source) = 0;
  virtual void OnProtect(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t device,
                         std::uint32_t state) = 0;
  virtual void OnTallyDump(std::uint32_t matrix, std::uint32_t level, DumpKind kind) = 0;

 protected:
  ~ProBelReportSink() = default;
};

class ProBelReceiver {
 public:
  // Sends DLE ACK (true) or DLE NAK (false) back to the router.
  using Acknowledge = std::function<void(bool ack)>;

  ProBelReceiver(bool swp08, ProBelReportSink& sink, Acknowledge acknowledge, CLogFileManager2* log)
      : m_swp08(swp08), m_sink(sink), m_acknowledge(std::move(acknowledge)), m_log(log) {}

  void Feed(std::span<const std::uint8_t> bytes);
  // The line went quiet inside a SW-P-08 frame: it is dropped and answered with NAK.
  void LineQuiet();
  // Tally messages received (a count the log shows every 256).
  std::uint32_t Tallies() const { return m_tallies; }

 private:
  void OnP8Message(std::span<const std::uint8_t> payload);
  void Dispatch(std::span<const std::uint8_t> payload);
  void OnP2Message(std::span<const std::uint8_t> message);
  void CountTally();
  void Log(LxLocalLogMode level, const std::string& text);

  bool m_swp08;
  ProBelReportSink& m_sink;
  Acknowledge m_acknowledge;
  CLogFileManager2* m_log;
  swp::P8StreamReassembler m_p8;
  swp::P2StreamReassembler m_p2;
  std::uint32_t m_tallies = 0;
};

}  // namespace lx::probel
