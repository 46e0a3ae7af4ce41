// The controller-status protocol on serial lines: the message reader, the monitor server (with
// its line watchdog) and the link to the partner controller. A line whose read fails (the far
// end hung up, the adapter was pulled) is closed and opened again periodically, so the device is
// taken up again when it comes back at the same path.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Utilities/Comm/SerialComm.h"
#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"
#include "Utilities/CtrlState/ServerConnector.h"

// Outcome of reading one message from a serial line. LineLost: a read failed, the port is of no
// further use until it is opened again.
enum class SerialReadResult { IdlePoll, Message, Incomplete, LineLost };
// Reads one status-protocol message from the line: 4 bytes within 100 ms must start with word 14,
// then up to three 100-ms reads each to complete the header and the body. An incomplete message
// drains the line's input. alreadyRead: bytes of the message start taken off the line before.
SerialReadResult ReadSerialStatusMessage(SerialComm& port, lx::ctrlstatus::Bytes& message,
                                         const lx::ctrlstatus::Bytes& alreadyRead = {});

class LxControllerStateSerialServerConnector : public LxControllerStateServerConnector, public SerialComm {
 public:
  LxControllerStateSerialServerConnector(LxControllerStateDatastore* datastore, int comPort);
  ~LxControllerStateSerialServerConnector() override;
  void DoServerCommunications() override;

 private:
  // The watchdog (registry SerialWatchdogEnable) judges the line healthy while messages or the
  // echo of "X" arrive; once the line has been quiet for ten idle polls it is probed with "X"
  // at every further idle poll, and an unanswered probe posts "Lost Serial COMM".
  void LineAlive();
  // An idle poll; probes the line when it has been quiet long enough. pending receives a byte
  // that came instead of the echo (the start of the far end's next message).
  void LineQuiet(lx::ctrlstatus::Bytes& pending);
  // Closes a line whose read or write failed; the thread opens it again every 500 ms.
  void DropLine();

  int m_comPort;
  bool m_watchdog = false;
  int m_idleCountdown = 0;
  LxControllerFault m_lostComm;
  bool m_lineDropped = false;
  // "Could not open COM port <n>" while the device is absent: once a minute, the attempts
  // between summed up.
  LxRateLimitedLogLine m_openFailures;
};

class CPeerControllerSerialStatus {
 public:
  virtual ~CPeerControllerSerialStatus() = default;
};

class LxControllerStateSerialPeerConnector : public LxControllerStateClientConnector,
                                             public LxControllerStateServerConnector,
                                             public SerialComm,
                                             public CPeerControllerSerialStatus {
 public:
  // Opens COM<SerialPeerStatus> and starts the thread when that value is above 0.
  explicit LxControllerStateSerialPeerConnector(LxControllerStateDatastore* datastore);
  ~LxControllerStateSerialPeerConnector() override;

  void PostFault(const LxControllerFault&) override {}
  void ClearFault(const LxControllerFault&) override {}
  bool SendToLocalHost(lx::ctrlstatus::Bytes&) override { return false; }
  // Writes a status query on the link and reports what the previous replies brought.
  bool QueryStatus(const std::string& address, bool& active, bool& healthy) override;

  std::uint32_t ProcessMessage(lx::ctrlstatus::ByteView request, lx::ctrlstatus::Bytes& reply) override;
  void DoServerCommunications() override;
  bool IsLinkLost() const { return m_linkLost.load(); }

 private:
  // Opens COM<SerialPeerStatus> again after the line was lost or could not be opened.
  void Reopen();

  std::atomic<std::uint32_t> m_clientSequence{0};
  std::atomic<bool> m_partnerHealthy{false};
  std::atomic<bool> m_partnerActive{false};
  std::atomic<bool> m_linkLost{true};
  bool m_threadStarted = false;
  bool m_lineDropped = false;
};
