// The device class of the serial router plug-in: one router on one serial port through the
// LXSP router link. RtrProtocolLxspPublic keeps to the requests every unit answers (one
// output at a time, no block reads, no chop, lock or protect).
#pragma once

#include <cstdint>
#include <chrono>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/LxspRouter/SerialCommLxspRtr.h"

class RtrProtocolLxsp : public CRtrProtocolExBase {
 public:
  static constexpr std::uint32_t kDefaultTimeoutMs = 100;
  static constexpr int kBusyAttempts = 100;
  static constexpr std::uint32_t kBusyPauseMs = 25;
  static constexpr std::uint32_t kOpenPauseMs = 250;

  RtrProtocolLxsp();
  ~RtrProtocolLxsp() override;

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);

  bool IsCommChannelAvailable() override { return m_link->IsOpen(); }
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus StartCommLog(const std::string& fileName) override;
  LxStatus StopCommLog() override;
  std::int32_t GetBackgroundStatusBlockSize() override { return m_public ? 1 : 16; }

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput,
                         std::span<LxOutputXPT> xpts) override;
  LxStatus ReadStatusBlock(std::int32_t level, std::int32_t startOutput, std::int32_t count,
                           std::vector<RtrStatusBlockEntry>& block) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                         std::span<LxStatus> statuses) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records,
                         std::span<LxStatus> statuses) override;
  LxStatus SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1,
                         std::int32_t input2, std::int32_t output,
                         std::int32_t chopInterval) override;
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take,
                                    std::vector<LxOutputXPT>& changed) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;
  bool SupportsSetOutputChop() override { return true; }
  bool SupportsSetOutputLock() override { return true; }
  bool SupportsSetOutputProtect() override { return true; }

  // The machine-control ports of KM4471 cards.
  LxStatus KM4471SetBroadcastXPT(std::int32_t userID, std::int32_t level, std::int32_t input,
                                 std::int32_t output);
  LxStatus KM4471GetMCXPTs(std::int32_t level, std::int32_t startPort,
                           std::span<LxKM4471MCXPT> ports);
  LxStatus KM4471GetReverseSrcDstFlag(std::int32_t level, bool& reversed);

  int ComPort() const { return m_comPort; }
  std::uint32_t Baud() const { return m_baud; }
  std::uint32_t TimeoutMs() const { return m_timeoutMs; }
  bool IsRs485() const { return m_rs485; }

 protected:
  bool m_public = false;

 private:
  struct LevelAddress {
    std::uint8_t routerType = lx::lxsprtr::kAnyRouter;
    bool blockRead = true;
  };

  // A link status as an LxStatus, counted and logged by the two switches.
  LxStatus Map(int linkStatus, bool logTimeouts = true, bool logOthers = true);
  // Repeats a request while the router is busy.
  template <typename Request>
  int WithBusyRetry(Request request);
  // Whether this is the standby controller of an RS-485 router, whose line it must not use.
  bool IsStandbyOnRs485();
  std::uint8_t RouterTypeOf(std::int32_t level);
  LxStatus ReadOneByOne(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts);
  // Runs a batch entry by entry: `refuse(i)` answers 0 for an entry that may be sent, else its
  // status (it is not sent); `send(i)` answers each entry's link status. A status that maps to
  // sLxRouterOffline ends the batch; the entries not sent then get sLxFailed.
  template <typename Refuse, typename Send>
  LxStatus RunBatch(std::size_t count, std::span<LxStatus> statuses, Refuse refuse, Send send);
  // The requests carry ports, users and times in 16 bits and levels in 8: a number beyond them
  // is refused, never cut to another port or level.
  static bool FitsPort(std::int64_t v) { return v >= 0 && v <= 0xFFFF; }
  static bool FitsLevel(std::int64_t v) { return v >= 0 && v <= 0xFF; }
  // A block of `count` outputs from `start`, as a request can carry it.
  static bool FitsBlock(std::int64_t start, std::int64_t count) {
    return count >= 0 && count <= 0xFFFF && FitsPort(start) && FitsPort(start + count - 1);
  }
  LxStatus Refused(LxStatus status, const std::string& what);

  std::string m_clientName = "RtrProtocolLxsp";
  std::unique_ptr<LxControllerStateReaderWriter> m_controllerState;
  bool m_rs485 = false;
  std::unique_ptr<CSerialCommLxspRtr> m_link;
  std::map<std::int32_t, lx::lxsprtr::LevelInfo> m_levels;
  std::map<std::int32_t, LevelAddress> m_addresses;
  int m_comPort = 0;
  std::uint32_t m_baud = 0;
  std::uint32_t m_timeoutMs = kDefaultTimeoutMs;
};

template <typename Request>
 int RtrProtocolLxsp::WithBusyRetry(Request request) {
  int status = request();
  for (int attempt = 1; status == lx::lxsp::kErrorBusy && attempt < kBusyAttempts; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
    status = request();
  }
  return status;
}

class RtrProtocolLxspPublic : public RtrProtocolLxsp {
 public:
  RtrProtocolLxspPublic() { m_public = true; }

  LxStatus ReadStatusBlock(std::int32_t, std::int32_t, std::int32_t,
                           std::vector<RtrStatusBlockEntry>&) override {
    return sLxFeatureNotSupported;
  }
  bool SupportsSetOutputChop() override { return false; }
  bool SupportsSetOutputLock() override { return false; }
  bool SupportsSetOutputProtect() override { return false; }
};
