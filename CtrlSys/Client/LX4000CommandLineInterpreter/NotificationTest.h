// NOTIFYTEST: how long the system takes to announce a crosspoint change. The command registers
// for the crosspoint changes of every destination device straight at the router server of this
// host, then at a random interval takes a random source to a random destination through the
// controller and measures the time from the take's answer to the change's notification. After a
// random number of takes it prints the average, cancels its registrations and asks the driver
// to start the program again, so that the test repeats with new random figures until stopped.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LX4000CommandLineInterpreter/HandOverQueue.h"

namespace lx::cli {

// What the test reaches besides the command line.
struct NotificationTestServices {
  // The router server's notification source on this host; a failure leaves it none.
  std::function<HRESULT(ComPtr<ILxDevNotifySource2Itf>& source)> routerServer;
  // The random figures of the test (interval, number of takes, devices).
  std::function<std::uint32_t()> random;
};

// The router server's object on this host's bus, and a generator seeded with the tick count.
NotificationTestServices DefaultNotificationTestServices();

class CNotificationTestCommandProcessor : public CLX4000CommandProcessor, public ILxDevNotifySink2Itf {
 public:
  // The interval between takes: kShortestInterval plus a random part below kIntervalSpread.
  static constexpr std::chrono::milliseconds kShortestInterval{1000};
  static constexpr std::uint32_t kIntervalSpread = 5000;
  // The number of takes of one test: 1 to kMostTakes.
  static constexpr std::uint32_t kMostTakes = 20;
  // How long the end of a test waits for the change of its last take.
  static constexpr std::chrono::milliseconds kLastChangeWait{2000};

  CNotificationTestCommandProcessor(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                                    ParseMessages& parseMessages,
                                    NotificationTestServices services = DefaultNotificationTestServices());
  // An interrupted test cancels the registrations it still holds.
  ~CNotificationTestCommandProcessor() override;

  static std::string Usage();
  // The set-up: the name lists and the registrations.
  bool ParseArguments() override;
  bool Execute() override;
  // The test never ends by itself: it ends with the restart it asks for, or with the program.
  bool IsComplete() override { return false; }

  // One take of the test (the timer's tick).
  void TakeRandomRoute();
  // The changes heard so far, handled on the main thread at once (as at the hand-over's next
  // tick); the end of the test once the last take's change was heard.
  void HandleArrivedChanges();

  // ILxDevNotifySink2Itf; owned by the run, so not reference counted. Changes arrive on the
  // bus's threads and wait for the main thread.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override;
  HRESULT DevNotifyDisconnect(LxStatus* status) override;

 private:
  using Names = std::map<std::int32_t, std::string>;
  struct Arrival {
    LxDevNotifyData change;
    std::uint32_t tick;  // when it was heard
  };

  bool ReadNames(std::uint32_t kind, const char* what, Names& names);
  void Register();
  void Unregister();
  void HandleChanges(const std::vector<Arrival>& arrived);
  void HandleChange(const Arrival& arrival);
  void FinishWhenDue();
  void Finish();
  const Names::value_type& Draw(const Names& names);

  NotificationTestServices m_services;
  ComPtr<ILxDevNotifySource2Itf> m_source;
  Names m_destinations;
  Names m_sources;
  std::set<std::int32_t> m_registered;  // destinations whose registration the server took
  std::uint32_t m_takeTimer = 0;   // the takes' timer, after the last take the wait for its change
  std::uint32_t m_remainingTakes = 0;
  bool m_lastTakeSent = false;
  std::int32_t m_awaited = 0;       // destination of the last successful take, 0 when none
  std::uint32_t m_takeTick = 0;     // when that take was answered
  std::uint32_t m_measured = 0;     // takes whose change was heard
  std::uint64_t m_latencySum = 0;   // ms
  std::uint32_t m_lastLatency = 0;  // ms
  CHandOverQueue<Arrival> m_arrived;
};

}  // namespace lx::cli
