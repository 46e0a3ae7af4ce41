// The Tessel plug-in created by CLSID and driven against the control-system simulator, a Python
// process on a loopback port, with its names from the SQLite demo site: router 2's levels 1 and 2
// are the control system's display indexes 2 and 3, its ports the devices "STANDARD:SRC<n>" and
// "STANDARD:DST<n>".
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolTesselCO/TesselPartnerLink.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Com/Activation.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "PluginTestSupport.h"
#include "TesselSimulator.h"

namespace {

using lx::tessel::testing::TesselSimulator;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kControlPoint = 7;  // on router 2 of the demo site
constexpr std::int32_t kUser = 2;          // OPERATOR

// The site is built once, on first use, and shared by the tests after that; the added rows make
// control point 7 a Tessel one that controls router 2. If the insert throws, the static stays
// uninitialised and the next call builds again. Use is called on each call, not just the first.
const lx::demo::testing::TestSite& Site() {
  static const auto site = [] {
    std::string skip;
    auto built = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    std::string error;
    if (lx::demo::testing::TestSite::InsertRows(*built->OpenOwner(),
                                                {{"ControlPoint", {{kControlPoint, 1, "", "Tessel"}}},
                                                 {"RouterControl", {{2, kControlPoint, 15, "", 1}}}},
                                                &error) != S_OK)
      throw std::runtime_error(error);
    return built;
  }();
  site->Use();
  return *site;
}

class TesselPlugin : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the site is in use and the plug-in registered
  // before a test creates one by CLSID.
  static void SetUpTestSuite() {
    Site();
    ASSERT_EQ(lx::rtrprotocol::testing::RegisterPlugin(LX_TESSEL_PLUGIN), "");
  }

  // A plug-in on a simulator with `simOptions`, initialised with `initOptions`, its channel open
  // and the control system set up.
  void Start(const std::vector<std::string>& simOptions = {}, const std::string& initOptions = "") {
    m_sim = std::make_unique<TesselSimulator>(simOptions);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                               m_protocol.PutVoid()),
              S_OK);
    // m_ex and m_changes are further interfaces of the one object behind m_protocol, so takes,
    // reads and change calls in a test share the same plug-in state.
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_changes), S_OK);
    // StartProtocol returns an empty string on success and a text on failure, hence the comparison
    // with "".
    ASSERT_EQ(lx::rtrprotocol::testing::StartProtocol(*m_protocol, m_sim->InitString(initOptions), kControlPoint,
                                                      lx::rtrprotocol::testing::StartUpTo::InitializeRouter),
              "");
  }
  // A test can end before the plug-in was created, so the pointer is checked. The shut-down runs
  // here, while the simulator still exists.
  void TearDown() override {
    if (m_protocol) m_protocol->Shutdown();
  }

  // Sends one batch and returns its overall status; a caller that also wants the status of the
  // single takes passes a vector. The values set beforehand are failures, so a status the plug-in
  // forgets to write cannot pass as success.
  LxStatus Takes(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>* statuses = nullptr) {
    std::vector<LxStatus> own;
    std::vector<LxStatus>& out = statuses ? *statuses : own;
    out.assign(takes.size(), sLxFailed);
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputXPTs(takes, &out, &status), S_OK);
    return status;
  }
  // The record wants the user between level and input. Take(1, 5, 3) switches input 5 to output 3
  // on level 1.
  LxStatus Take(std::uint32_t level, std::uint32_t input, std::uint32_t output) {
    return Takes({{level, kUser, input, output}});
  }
  // Entry i of the result belongs to output first + i: Read(1, 3, 2, ...) gives outputs 3 and 4.
  // The call itself must return S_OK even when the control system fails; such a failure shows in
  // the status and in the entries.
  std::vector<LxOutputXPT> Read(std::int32_t level, std::int32_t first, std::int32_t count, LxStatus* status) {
    std::vector<LxOutputXPT> xpts;
    EXPECT_EQ(m_protocol->GetOutputXPTs(level, first, count, &xpts, status), S_OK);
    return xpts;
  }
  // For a single record the overall status must equal the record's own, which is checked here for
  // the tests that use this helper. Batches with mixed results call SetOutputLPRs directly.
  LxStatus Protect(std::uint32_t level, std::uint32_t output, std::uint32_t state) {
    std::vector<LxStatus> statuses{sLxFailed};
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputLPRs({{level, output, {state, kUser}}}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses[0], status);
    return status;
  }
  // The changes the plug-in hands to one level: (output, input) pairs.
  std::vector<std::pair<std::int32_t, std::int32_t>> Changes(std::int32_t level, LxStatus* status) {
    std::int32_t count = 0;
    std::vector<std::int32_t> outputs;
    std::vector<LxOutputXPTAndLPR> entries;
    EXPECT_EQ(m_changes->GetXPTAndLPRChanges(level, &count, &outputs, &entries, status), S_OK);
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    // The two vectors run in parallel: entries[i] describes outputs[i].
    for (std::size_t i = 0; i < outputs.size(); ++i) changes.emplace_back(outputs[i], entries[i].lInput);
    return changes;
  }

  // Members are destroyed in reverse order, so the simulator declared first outlives the interface
  // pointers to the plug-in that is connected to it.
  std::unique_ptr<TesselSimulator> m_sim;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxRtrProtocolGetChangesItf> m_changes;
};

TEST_F(TesselPlugin, SetsUpTheControlSystemTakesByNameAndReadsBackOnEveryLevel) {
  Start();
  for (const char* step : {"BK,I,30", "BK,E,ON", "BK,f,FFFF", "BK,D"}) EXPECT_TRUE(m_sim->Received(step)) << step;
  // Level 1, input 5, output 3 becomes "TD,DST03,SRC05": ports go out by name, the destination
  // first, and the native form carries no level.
  EXPECT_EQ(Take(1, 5, 3), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("TD,DST03,SRC05"));
  LxStatus status = sLxUnknownSWError;
  // Two outputs are read but just one was switched, so one reply carries a source and the other
  // has none. The overall status is still success; the gap shows in the entry for output 4.
  auto xpts = Read(1, 3, 2, &status);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(xpts.size(), 2u);
  EXPECT_EQ(xpts[0].lInput, 5);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxSuccess);
  EXPECT_EQ(xpts[1].eOutputStatus, sLxUnknownPortStatus) << "nothing to report for DST04";
  xpts = Read(2, 3, 1, &status);
  EXPECT_EQ(xpts[0].lInput, 5) << "the take switched display index 3 too";
  // A port the names do not know is not sent at all.
  EXPECT_EQ(Take(1, 5, 200), sLxInvalidArgument);
}

// Follows two takes through the polls. The level that asks first does the polling, and what it
// finds for another level is stored until that level asks.
TEST_F(TesselPlugin, ChangesFoundByThePollLevelWaitForTheirOwnLevel) {
  Start();
  LxStatus status = sLxUnknownSWError;
  EXPECT_TRUE(Changes(1, &status).empty());  // level 1 becomes the poll level
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(Take(1, 7, 3), sLxSuccess);
  // The poll level gets its own change at once. The same poll also finds the change on level 2,
  // because the take switched both levels.
  EXPECT_EQ(Changes(1, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 7}}));
  ASSERT_EQ(Take(1, 8, 4), sLxSuccess);
  // The poll level asks again before level 2 has taken its changes: they are kept, not dropped.
  EXPECT_EQ(Changes(1, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 8}}));
  // Level 2 asks for the first time and gets both changes in the order they were found: output 3
  // from the earlier poll, output 4 from the later one. Handing them over empties the store, so
  // the next call brings nothing.
  EXPECT_EQ(Changes(2, &status), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 7}, {4, 8}}));
  EXPECT_TRUE(Changes(2, &status).empty());
}

// A protect needs a destination that the control system has already reported to this plug-in.
// Without that it is refused inside the plug-in and no PR goes out.
TEST_F(TesselPlugin, ProtectsNeedAReportedDestinationAndTheOwnersRefusalStands) {
  Start({"--owner", "DST04"});
  EXPECT_EQ(Protect(1, 3, 2), sLxInvalidRouterPort) << "not reported yet";
  EXPECT_FALSE(m_sim->Received("PR,DST03,00000002"));
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  ASSERT_EQ(Take(1, 6, 4), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  // The takes give both destinations something to report and this read fetches it; the protects
  // below depend on it.
  Read(1, 3, 2, &status);
  // State 2 goes out as PR and state 16 as UP. The number is the display index in eight
  // hexadecimal digits: level 1 is index 2, so 00000002.
  EXPECT_EQ(Protect(1, 3, 2), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("PR,DST03,00000002")) << "by mnemonic, with the display index";
  EXPECT_EQ(Protect(1, 3, 16), sLxSuccess);
  EXPECT_TRUE(m_sim->Received("UP,DST03,00000002"));
  // Another session owns DST04's protect: its refusal is the answer.
  EXPECT_EQ(Protect(1, 4, 0), sLxDstProtected);
  // Every record of a request is carried out, each with its own status.
  std::vector<LxStatus> statuses{sLxFailed, sLxFailed};
  // Output 3 is free and output 4 belongs to the other session. One success and one refusal make
  // the whole a partial success, and the refusal does not undo the first record.
  ASSERT_EQ(m_ex->SetOutputLPRs({{1, 3, {1, kUser}}, {1, 4, {2, kUser}}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxDstProtected}));
}

// The plug-in objects have the same control point number, router and output, so reported
// destinations kept by any of these instead of per object would let the second protect through.
TEST_F(TesselPlugin, EachControlPointKnowsOnlyItsOwnDestinations) {
  Start();
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  Read(1, 3, 1, &status);
  // A second control system, whose DST03 was never reported, on the same output port.
  TesselSimulator other;
  ComPtr<ILxRtrProtocol4Itf> second;
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             second.PutVoid()),
            S_OK);
  ASSERT_EQ(lx::rtrprotocol::testing::StartProtocol(*second, other.InitString(), kControlPoint,
                                                    lx::rtrprotocol::testing::StartUpTo::InitializeRouter),
            "");
  ComPtr<ILxRtrProtocolEx3Itf> secondEx;
  ASSERT_EQ(second.As(secondEx), S_OK);
  // The second plug-in has read nothing from its own simulator, so the protect must end as for an
  // unreported port, with no PR on its connection.
  std::vector<LxStatus> statuses{sLxFailed};
  ASSERT_EQ(secondEx->SetOutputLPRs({{1, 3, {2, kUser}}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidRouterPort);
  EXPECT_FALSE(other.Received("PR,DST03,00000002"));
  EXPECT_EQ(Protect(1, 3, 2), sLxSuccess) << "the first still knows its own";
  // TearDown shuts down just m_protocol, so this one is stopped by hand, while its simulator still
  // runs.
  second->Shutdown();
}

// Four ways for a take to go wrong, each on its own destination of one simulator, so a reply left
// over from one case would also meet the next.
TEST_F(TesselPlugin, AControlSystemThatFailsATakeIsNeverReportedAsSuccessNorHoldsTheCall) {
  Start({"--silent", "DST05", "--chatty", "DST06", "--garbage", "DST07", "--er-qd", "DST08"});
  struct Case {
    std::uint32_t output;
    LxStatus expected;
    const char* why;
  };
  // DST08 expects a status of its own instead of sLxFailed, which tells an answer that was read
  // from a wait that ran out. The steady stream of DST06 comes last.
  for (const Case& c : {Case{5, sLxFailed, "no answer"}, Case{7, sLxFailed, "a lower-case checksum"},
                        Case{8, sLxInvalidSrc, "a status query's ER is no answer to the take"},
                        Case{6, sLxFailed, "a stream of other frames"}}) {
    const auto start = Clock::now();
    EXPECT_EQ(Take(1, 2, c.output), c.expected) << c.why;
    // The limit matters most for the stream of other frames: a wait that began anew with each
    // frame received would not end while they keep coming.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6)) << c.why;
  }
}

TEST_F(TesselPlugin, ABatchWhoseTakesAllFailIsAFailure) {
  Start({"--er-qd", "DST08", "--er-qd", "DST09"});
  std::vector<LxStatus> statuses;
  // Both takes fail, so the batch returns their failure and not a partial success; with one good
  // take in the next batch it becomes partial.
  EXPECT_EQ(Takes({{1, kUser, 2, 8}, {1, kUser, 2, 9}}, &statuses), sLxInvalidSrc);
  EXPECT_EQ(Takes({{1, kUser, 2, 8}, {1, kUser, 2, 3}}, &statuses), sLxPartialSuccess);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->CloseCommChannel(&status), S_OK);
  // Takes presets the entries to sLxFailed, so finding sLxRouterOffline in both shows that the
  // plug-in wrote them on a closed channel too.
  EXPECT_EQ(Takes({{1, kUser, 2, 3}, {1, kUser, 2, 4}}, &statuses), sLxRouterOffline);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxRouterOffline, sLxRouterOffline}));
}

// Both outputs come back with an unknown port status, but the overall status differs: a refused
// frame still means a control system that talks, while silence gives sLxNotActive.
TEST_F(TesselPlugin, ATooLongReplyOrASilentControlSystemIsReportedPerOutput) {
  Start({"--long", "DST10", "--silent", "DST11"});
  LxStatus status = sLxUnknownSWError;
  auto xpts = Read(1, 10, 1, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus) << "a 117-byte frame is refused";
  xpts = Read(1, 11, 1, &status);
  EXPECT_EQ(status, sLxNotActive);
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus);
}

// The simulator forgets the session once. The plug-in has to ask for a new one and repeat the
// request that was turned down, without the caller noticing.
TEST_F(TesselPlugin, TheRclFormRenewsAForgottenSessionAndThenStillAnswers) {
  Start({"--rcl", "--forget-session"}, "!RCL");
  EXPECT_TRUE(m_sim->Received("RC"));
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  // In this form names carry their "STANDARD:" prefix and the last field is a bit mask: display
  // index 2 is bit 1, so 1 << 1 = 00000002. It looks the same as the plain index in the native PR,
  // but index 3 would be 00000004 here.
  EXPECT_TRUE(m_sim->Received("TD,,STANDARD:DST03,STANDARD:SRC05,00000002")) << "level mask of display index 2";
  LxStatus status = sLxUnknownSWError;
  const auto xpts = Read(1, 3, 1, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 5) << "asked again in the new session";
  const auto journal = m_sim->Journal();
  // One request from the set-up and one renewal. A third would mean that a valid session was
  // thrown away.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "RC"), 2);
}

TEST_F(TesselPlugin, AControlSystemThatKeepsForgettingTheSessionEndsTheSetUpInAFailure) {
  // Created by hand instead of through Start, because Start asserts that the set-up succeeds and
  // here it has to fail.
  m_sim = std::make_unique<TesselSimulator>(std::vector<std::string>{"--rcl", "--forget-always"});
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             m_protocol.PutVoid()),
            S_OK);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NE(lx::rtrprotocol::testing::StartProtocol(*m_protocol, m_sim->InitString("!RCL"), kControlPoint,
                                                    lx::rtrprotocol::testing::StartUpTo::InitializeRouter),
            "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "one renewal per reply awaited";
  const auto journal = m_sim->Journal();
  // The first request and at most one renewal. Without that bound, a control system that forgets
  // each new session would keep the set-up renewing for ever.
  EXPECT_LE(std::count(journal.begin(), journal.end(), "RC"), 2);
}

// A listener on `address` (a free port when `port` is 0) that never accepts, its queue filled:
// further connects get no answer at all.
class SilentListener {
 public:
  explicit SilentListener(const char* address, std::uint16_t port = 0) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With port 0 the kernel picks one at bind. getsockname then writes it back into the same
    // address, which both Port and the connects below use.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 keeps the queue as short as the system allows, so the two connects below are
    // enough to fill it.
    EXPECT_EQ(::listen(m_listener, 0), 0);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    for (int i = 0; i < 2; ++i) {
      // Non-blocking, because a connect that finds the queue full gets no answer and would hold up
      // the constructor. The sockets are kept until the destructor.
      m_queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      ::connect(m_queued.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Gives the loopback handshakes time to finish, so the queue is full before the test makes the
    // plug-in connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~SilentListener() {
    for (const int socket : m_queued) ::close(socket);
    ::close(m_listener);
  }
  std::uint16_t Port() const { return m_port; }

 private:
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::vector<int> m_queued;
};

// The simulator does not answer session requests, so the set-up keeps waiting on its own thread
// while the test thread stops the plug-in.
TEST_F(TesselPlugin, AShutDownEndsTheSetUpsPauseBetweenUnansweredSessionRequests) {
  m_sim = std::make_unique<TesselSimulator>(std::vector<std::string>{"--rcl", "--no-session"});
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             m_protocol.PutVoid()),
            S_OK);
  ILxRtrProtocol4Itf* protocol = m_protocol.Get();
  auto setUp = std::async(std::launch::async, [&] {
    return lx::rtrprotocol::testing::StartProtocol(*protocol, m_sim->InitString("!RCL"), kControlPoint,
                                                   lx::rtrprotocol::testing::StartUpTo::InitializeRouter);
  });
  while (!m_sim->Received("RC")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The first RC has arrived by now, so the stop meets a set-up already waiting for its answer and
  // not one that has yet to begin.
  const auto stopped = Clock::now();
  EXPECT_EQ(m_protocol->Shutdown(), S_OK);
  EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(5)) << "the shut-down waited out the set-up's pauses";
  // The result is asked for after a bounded wait, so a set-up that ignores the stop is reported
  // here instead of blocking in get.
  ASSERT_EQ(setUp.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(setUp.get(), "") << "a set-up ended by a stop is no success";
  const auto journal = m_sim->Journal();
  // The journal is read after the set-up has ended, so a late second request could not be missed.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "RC"), 1) << "no further try after the stop";
}

TEST_F(TesselPlugin, AnAddressThatDropsTheConnectFailsTheOpenSoon) {
  const SilentListener silent("127.0.0.1");
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTesselImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             m_protocol.PutVoid()),
            S_OK);
  const auto started = Clock::now();
  // The address is that of the silent listener, not of a simulator, and the start goes no further
  // than opening the channel: what is timed is the connect.
  EXPECT_NE(lx::rtrprotocol::testing::StartProtocol(*m_protocol, "E1,127.0.0.1,HP:" + std::to_string(silent.Port()),
                                                    kControlPoint, lx::rtrprotocol::testing::StartUpTo::Open),
            "");
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << "the connect gives up, the locks are not held for minutes";
}

// One thread keeps asking for the channel's state while another closes and opens it ten times. The
// asker's answers are not checked, as either is right at that moment; the test is about the two
// calls running at once.
TEST_F(TesselPlugin, WhetherTheChannelIsOpenIsAskedSafelyWhileItIsClosedAndOpened) {
  Start();
  ILxRtrProtocol4Itf* protocol = m_protocol.Get();
  // Atomic because the test thread writes it while the asker reads it.
  std::atomic<bool> done{false};
  std::thread asker([&] {  // as the router server's health check does, outside the object's lock
    LxBoolean available = lxbFalse;
    while (!done) protocol->IsCommChannelAvailable(&available);
  });
  LxStatus status = sLxUnknownSWError;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(protocol->CloseCommChannel(&status), S_OK);
    EXPECT_EQ(protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
  }
  done = true;
  // After the join nothing runs beside the test any more. The last round ended with an open, so
  // the answer must now be true.
  asker.join();
  LxBoolean available = lxbFalse;
  EXPECT_EQ(protocol->IsCommChannelAvailable(&available), S_OK);
  EXPECT_EQ(available, lxbTrue);
}

// The simulator is reset from the start, yet the first seven calls succeed; the eighth sends BK,F
// and learns of it. A reset can therefore go unnoticed for up to seven change calls.
TEST_F(TesselPlugin, EveryEighthChangeCallChecksForAResetControlSystem) {
  Start({"--reset"});
  LxStatus status = sLxUnknownSWError;
  for (int call = 1; call < 8; ++call) {
    Changes(1, &status);
    EXPECT_EQ(status, sLxSuccess) << call;
  }
  Changes(1, &status);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_TRUE(m_sim->Received("BK,F"));
}

// A TCP socket on `address` (bound to a free port when `port` is 0).
int BoundSocket(const char* address, std::uint16_t port) {
  // The caller owns the socket and closes it. Bound but not listening, it can serve as a listener
  // after listen, as the source of a connect, or just to keep a port taken.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << address;
  return s;
}
// Tells which port the kernel chose for a socket bound to port 0, in host byte order.
std::uint16_t PortOf(int s) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}
// Tries a bind and gives the port back at once, so the answer holds for this moment and reserves
// nothing.
bool IsFree(const char* address, std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return free;
}
// Connects from `from` to this controller's listener, retrying while it starts (5 s at most).
int ConnectFrom(const char* from, std::uint16_t port) {
  // 250 tries of 20 ms make the 5 s. Each try uses a new socket, bound to the wanted source
  // address, because that address is how the plug-in tells its partner from others.
  for (int attempt = 0; attempt < 250; ++attempt) {
    const int s = BoundSocket(from, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return s;
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Callers check for -1 before they use the socket.
  return -1;
}
// What the socket receives until it has `count` bytes or the peer closes (`seconds` at most).
std::vector<std::uint8_t> ReceiveUpTo(int s, std::size_t count, time_t seconds = 2) {
  // The timeout applies to a single recv, so it starts again after each piece that arrives.
  timeval limit{seconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::recv(s, bytes.data() + got, count - got, 0);
    // 0 means the peer closed, a negative value a timeout or an error. In these cases the bytes
    // received so far are kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cut to what really came, so callers can judge by the size: an empty vector means that no byte
  // arrived.
  bytes.resize(got);
  return bytes;
}

// This controller is 127.0.0.1, its partner 127.0.0.2 (a listener of the test), both on a free port.
class TesselPartners : public TesselPlugin {
 protected:
  void SetUp() override {
    // The port must be free on this controller's address too, where the plug-in listens.
    for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
      // The kernel picks a port that is free on the partner's address, which may still be taken on
      // 127.0.0.1. In that case the socket is closed and another port tried; m_port stays 0 if all
      // 20 tries fail.
      m_partnerListener = BoundSocket("127.0.0.2", 0);
      const std::uint16_t port = PortOf(m_partnerListener);
      if (IsFree("127.0.0.1", port)) {
        m_port = port;
      } else {
        ::close(m_partnerListener);
      }
    }
    ASSERT_NE(m_port, 0);
    ASSERT_EQ(::listen(m_partnerListener, 4), 0);
    // Written before the test calls Start, so the plug-in finds its own number, its partner and
    // the shared port when it is created.
    const lx::RegistryKey config = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    config.WriteDword("ControllerNumber", 1);
    config.WriteDword("PartnerControllerNumber", 2);
    config.WriteString("Controller1IP", "127.0.0.1");
    config.WriteString("Controller2IP", "127.0.0.2");
    config.WriteDword("TesselPartnerPort", m_port);
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  }
  void TearDown() override {
    // The plug-in is shut down and its pointers released before the partner's listener closes and
    // the configuration changes, so it does not see either happen while it runs.
    TesselPlugin::TearDown();
    m_protocol = nullptr;
    m_ex = nullptr;
    m_changes = nullptr;
    ::close(m_partnerListener);
    // Takes the partner away again; otherwise tests that run later would hand their protects over
    // to a listener that is gone.
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("PartnerControllerNumber", 0);
  }
  // The partner's side of one hand-over: the message it got, acknowledged.
  std::future<std::vector<std::uint8_t>> AcceptOneHandOver() {
    // Runs on its own thread because a protect waits for its hand-over, so the test thread cannot
    // play the partner at the same time. It serves one connection and returns the message for the
    // test to decode.
    return std::async(std::launch::async, [this] {
      const int s = ::accept(m_partnerListener, nullptr, nullptr);
      auto message = ReceiveUpTo(s, lx::tessel::partner::kLprDataBytes);
      const auto ack = lx::tessel::partner::EncodeAck(message);
      ::send(s, ack.data(), ack.size(), MSG_NOSIGNAL);
      ::close(s);
      return message;
    });
  }
  int m_partnerListener = -1;
  std::uint16_t m_port = 0;
};

TEST_F(TesselPartners, AHandOverToAPartnerThatDropsTheConnectEndsSoon) {
  Start();
  ::close(m_partnerListener);
  // The number may be given to another socket once it is closed. With -1 the close in TearDown
  // cannot hit that one.
  m_partnerListener = -1;
  // Takes over the partner's address and port, so the plug-in's hand-over meets a host that does
  // not answer.
  const SilentListener silent("127.0.0.2", m_port);
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  Read(1, 3, 1, &status);
  const auto started = Clock::now();
  // On its own thread, so that a connect without a deadline shows as a failed wait after 10 s and
  // is named as the cause.
  auto protect = std::async(std::launch::async, [this] { return Protect(1, 3, 2); });
  ASSERT_EQ(protect.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the connect has no deadline";
  EXPECT_EQ(protect.get(), sLxSuccess) << "the protect stands; only the hand-over failed";
  // The lower limit guards the test itself: a protect that skipped the hand-over would also
  // succeed, but at once.
  EXPECT_GT(Clock::now() - started, std::chrono::seconds(1)) << "the hand-over was tried";
}

TEST_F(TesselPartners, APortTakenAtStartIsListenedOnOnceItIsFree) {
  // Keeps the port on the controller's own address taken, without listening, so the plug-in cannot
  // bind it at start and a connect is refused in the meantime.
  const int holder = BoundSocket("127.0.0.1", m_port);
  Start();
  // Leaves time for the listener's first attempt to fail before the port is released.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::close(holder);
  // Its retries, 5 s in all, also cover the time until the plug-in tries the port again.
  const int partner = ConnectFrom("127.0.0.2", m_port);
  EXPECT_GE(partner, 0) << "the listener gave up on a port that was taken at start";
  if (partner >= 0) ::close(partner);
}

// A partner connection left open and silent (a partner that hung in a hand-over) does not keep
// the next hand-over from being heard and acknowledged.
TEST_F(TesselPartners, AStalledPartnerConnectionDoesNotHoldBackTheNextHandOver) {
  Start();
  const int stalled = ConnectFrom("127.0.0.2", m_port);
  ASSERT_GE(stalled, 0);
  const int partner = ConnectFrom("127.0.0.2", m_port);
  ASSERT_GE(partner, 0);
  // A hand-over for output 4 by user 77, the same as the partner sends in the sharing test.
  const auto message = lx::tessel::partner::EncodeLprData({4, 0, 77, 1, 2, 6, 1});
  ASSERT_EQ(::send(partner, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
  // Up to 20 s are allowed, as the plug-in may first have to give up on the stalled connection.
  // What counts is that a whole acknowledgement arrives.
  EXPECT_EQ(ReceiveUpTo(partner, lx::tessel::partner::kAckBytes, 20).size(), lx::tessel::partner::kAckBytes);
  ::close(partner);
  ::close(stalled);
}

TEST_F(TesselPartners, TheyShareEachSuccessfulProtectAndHearOnlyEachOther) {
  Start();
  ASSERT_EQ(Take(1, 5, 3), sLxSuccess);
  LxStatus status = sLxUnknownSWError;
  Read(1, 3, 1, &status);
  // The partner's side is set up before the protect, since the protect itself triggers the
  // hand-over.
  auto handOver = AcceptOneHandOver();
  ASSERT_EQ(Protect(1, 3, 2), sLxSuccess);
  ASSERT_EQ(handOver.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto data = lx::tessel::partner::DecodeLprData(handOver.get());
  ASSERT_TRUE(data);
  // Output 3, the protecting user and input 5: the message also carries the source known from the
  // read, not just the protect.
  EXPECT_EQ(*data, (lx::tessel::LprData{3, 0, kUser, 1, 0, 5, 1}));

  // The partner tells of a protect on output 4 by user 77, in two pieces and then with a second
  // message in the same write; both are acknowledged with their sequence numbers.
  Changes(1, &status);  // level 1 asks for changes from now on
  ASSERT_EQ(Take(1, 6, 4), sLxSuccess);
  const int partner = ConnectFrom("127.0.0.2", m_port);
  ASSERT_GE(partner, 0);
  auto message = lx::tessel::partner::EncodeLprData({4, 0, 77, 1, 2, 6, 1});
  // Set by hand after encoding, so that the echo checked below cannot be a default value.
  message[7] = 9;  // sequence number 9
  ASSERT_EQ(::send(partner, message.data(), 10, 0), 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The remaining bytes of the first message and the whole second one go out in a single write.
  // The receiver therefore has to join pieces and also split them by the length word.
  std::vector<std::uint8_t> rest(message.begin() + 10, message.end());
  rest.insert(rest.end(), message.begin(), message.end());
  ASSERT_EQ(::send(partner, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  const auto acks = ReceiveUpTo(partner, 2 * lx::tessel::partner::kAckBytes);
  ASSERT_EQ(acks.size(), 2 * lx::tessel::partner::kAckBytes);
  EXPECT_EQ(acks[19], 9) << "the sequence number is echoed";
  ::close(partner);
  std::int32_t count = 0;
  std::vector<std::int32_t> outputs;
  std::vector<LxOutputXPTAndLPR> entries;
  ASSERT_EQ(m_changes->GetXPTAndLPRChanges(1, &count, &outputs, &entries, &status), S_OK);
  // Output 4 is listed once, although it was switched by a take and then named in two messages.
  // Output 3 is absent because the call to Changes above already took it.
  ASSERT_EQ(outputs, std::vector<std::int32_t>{4});
  // The take on output 4 was made as kUser, so 77 can only come from the partner's message.
  EXPECT_EQ(entries[0].oLPR.lUserID, 77) << "the request's user, as the partner told";

  // Anyone else is not heard at all.
  const int stranger = ConnectFrom("127.0.0.3", m_port);
  ASSERT_GE(stranger, 0);
  ::send(stranger, message.data(), message.size(), MSG_NOSIGNAL);
  // The connect succeeds, as the kernel completes it before the plug-in sees who is calling. The
  // message is one the partner would have had acknowledged, so the lack of an answer is due to the
  // source address.
  EXPECT_TRUE(ReceiveUpTo(stranger, lx::tessel::partner::kAckBytes).empty());
  ::close(stranger);
}

}  // namespace
