// NOTIFYTEST against a fake controller port (name lists and takes) and an in-process stand-in
// for the router server's notification source: the set-up and its refusals, the measurement of
// a take's notification, the end of a test and an interrupted one.
#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <set>
#include <thread>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/NotificationTest.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// Device numbers as the fake controller and the notifications use them; takes to kDst02 are the
// ones the controller refuses.
constexpr std::int32_t kDst01 = 33, kDst02 = 34, kSrc05 = 5;

// Registrations by destination; those of the destinations in `refused` are refused.
class RecordingSource : public ComObject<ILxDevNotifySource2Itf> {
 public:
  // One status covers the whole list of requests: a refused entry marks the call as failed even if
  // others in the same list were registered.
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    *status = sLxSuccess;
    for (const DevNotifyRequest& r : requests) {
      EXPECT_EQ(r.eCriteria, dncLxXPT);
      if (refused.count(r.lDevID) != 0) *status = sLxDstLocked;
      else registered.insert(r.lDevID);
    }
    return S_OK;
  }
  // The set shows what is still held and the vector keeps each release in order, so a destination
  // given back twice shows up in the vector although the set looks the same.
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                              LxStatus* status) override {
    for (const DevNotifyRequest& r : requests) {
      unregistered.push_back(r.lDevID);
      registered.erase(r.lDevID);
    }
    *status = sLxSuccess;
    return S_OK;
  }
  // Cancelling leaves both records as they are, so a command that gave up its registrations this
  // way would leave `registered` filled and fail the tests.
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }

  std::set<std::int32_t> refused;
  std::set<std::int32_t> registered;
  std::vector<std::int32_t> unregistered;
};

// Joins the fake controller, the recording source and a queue of chosen random numbers, so that a
// test decides which route is taken and when its change is heard.
class NotificationTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    ServeSystem();
  }

  // Destinations DST01 and DST02, source SRC05 (or the lists given); takes to DST02 refused.
  void ServeSystem(std::vector<MnemonicEx> destinations = {{kDst01, "DST01"}, {kDst02, "DST02"}},
                   std::vector<MnemonicEx> sources = {{kSrc05, "SRC05"}}) {
    // The handlers copy both lists because they run after this call has returned, when its
    // parameters no longer exist.
    Serve({{kGetMnemonicsEx,
            [=](FakeEECPServer& s, const CEECPBuffer& req) {
              const auto ask = Decode<GetMnemonicsExRequest>(req);
              MnemonicsExReply reply{{ask.words[0]}, {}};
              // Word 0 picks the list, 3 for destinations and any other value for sources. A
              // request whose third word is not 0 gets an empty list, which tells the reader that
              // there are no more names.
              if (ask.words[2] == 0) reply.items = ask.words[0] == 3 ? destinations : sources;
              s.Reply(req, reply);
            }},
           {kDeviceSimpleTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
              const auto take = Decode<DeviceSimpleTakeRequest>(req).items.at(0);
              // A nonzero status refuses the take. Only the first take of a request is looked at,
              // and the reply holds one status.
              s.Reply(req, DeviceSimpleTakeReply{{}, {take.dstDev == static_cast<Word32>(kDst02) ? 12u : 0u}});
            }}});
  }

  // The command is built with both outside services replaced; the first service keeps its own
  // reference to the source, so the source lives at least as long as that service.
  std::unique_ptr<CNotificationTestCommandProcessor> MakeTest(ComPtr<RecordingSource> routerServer) {
    NotificationTestServices services;
    services.routerServer = [routerServer](ComPtr<ILxDevNotifySource2Itf>& source) {
      source = routerServer.Get();
      // An empty pointer plays a host without a router server, for which REGDB_E_CLASSNOTREG,
      // class not registered, is the usual COM answer.
      return routerServer ? S_OK : REGDB_E_CLASSNOTREG;
    };
    // The queue is read at the time of each draw, so a test can refill it between steps. Execute
    // draws the interval and then the number of takes; a take draws the destination and then the
    // source. An empty queue gives 0, which picks the first entry of a list.
    services.random = [this] {
      if (draws.empty()) return 0u;
      const std::uint32_t next = draws.front();
      draws.pop_front();
      return next;
    };
    return std::make_unique<CNotificationTestCommandProcessor>(tokens, 1, *commandLine, messages, services);
  }

  // A crosspoint change as the router server reports it.
  static LxDevNotifyData Change(std::int32_t destination, std::int32_t source, std::int32_t level = 1) {
    LxDevNotifyData change{};
    change.oNotifyRequest = {destination, dncLxXPT};
    change.lDstDevID = destination;
    change.lDstVLID = level;
    change.lSrcDevID = source;
    change.lSrcVLID = level;
    return change;
  }

  // Delivers the changes and has them handled at once. The join comes before HandleArrivedChanges,
  // so all of them have arrived when the test thread starts on them.
  void Notify(CNotificationTestCommandProcessor& test, std::vector<LxDevNotifyData> changes) {
    // As the bus delivers it: on a thread of its own.
    LxStatus status = sLxFailed;
    std::thread([&] { test.DevNotifyEvent(changes, &status); }).join();
    EXPECT_EQ(status, sLxSuccess);
    test.HandleArrivedChanges();
  }

  TokenList tokens{"lxroute", "NOTIFYTEST"};
  ParseMessages messages;
  std::deque<std::uint32_t> draws;
  // Held by the fixture as well, so its records can still be read after the command has been
  // destroyed.
  ComPtr<RecordingSource> routerServer = MakeComObject<RecordingSource>();
};

TEST_F(NotificationTest, ASetUpThatCannotRunNamesTheCommandAndRegistersNothing) {
  // Each row breaks one condition of the set-up: the router server, the destinations, the sources,
  // or the reading of the names.
  const struct {
    const char* what;
    bool routerServer;
    std::vector<MnemonicEx> destinations, sources;
    bool served;
    const char* message;
  } cases[] = {
      {"no router server", false, {{kDst01, "DST01"}}, {{kSrc05, "SRC05"}}, true,
       "NOTIFYTEST: the router server of this host cannot be reached ("},
      {"no destinations", true, {}, {{kSrc05, "SRC05"}}, true, "NOTIFYTEST: the system has no destination devices."},
      {"no sources", true, {{kDst01, "DST01"}}, {}, true, "NOTIFYTEST: the system has no source devices."},
      {"names refused", true, {}, {}, false, "NOTIFYTEST: the destination names could not be read : ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.served) ServeSystem(c.destinations, c.sources);
    else Serve({});
    // A fresh command line for each row, so that nothing the previous row read or reported carries
    // over.
    NewCommandLine();
    messages.lines.clear();
    auto source = c.routerServer ? MakeComObject<RecordingSource>() : ComPtr<RecordingSource>();
    // The command is a temporary that is destroyed at the end of this statement, so the checks on
    // the source below cover its destructor too.
    EXPECT_FALSE(MakeTest(source)->ParseArguments());
    ASSERT_EQ(messages.lines.size(), 1u);
    // rfind from position 0 compares the start of the line only; what follows, such as an error
    // code, is left open.
    EXPECT_EQ(messages.lines[0].rfind(c.message, 0), 0u) << messages.lines[0];
    if (source) {
      EXPECT_TRUE(source->registered.empty() && source->unregistered.empty());
    }
  }
}

TEST_F(NotificationTest, EveryDestinationIsRegisteredAndARefusalIsShown) {
  // Set before ParseArguments, because that is where the command registers its destinations.
  routerServer->refused = {kDst02};
  auto test = MakeTest(routerServer);
  ASSERT_TRUE(test->ParseArguments());
  // The lines follow the order of the name list, and a refused destination does not make the
  // set-up fail.
  EXPECT_EQ(out.str(), "Succeeded registering for destination DST01\nFailed registering for destination DST02 error = " +
                          std::to_string(sLxDstLocked) + "\n");
  EXPECT_EQ(routerServer->registered, std::set<std::int32_t>{kDst01});
  test.reset();
  // Only what the server took is given back.
  EXPECT_EQ(routerServer->unregistered, std::vector<std::int32_t>{kDst01});
}

TEST_F(NotificationTest, ATakeIsTimedToItsNotificationAndTheTestEndsByUnregistering) {
  auto test = MakeTest(routerServer);
  ASSERT_TRUE(test->ParseArguments());
  draws = {0, 2};  // the first interval, three takes
  ASSERT_TRUE(test->Execute());
  EXPECT_FALSE(test->IsComplete());
  // Drops the registration lines, so that the match over the whole output below begins with the
  // first take.
  out.str("");

  draws = {0, 0};  // DST01 from SRC05
  // Called directly in place of the timer, with its two draws queued just before.
  test->TakeRandomRoute();
  // Puts a known lower bound of 30 ms under the first measured time.
  std::this_thread::sleep_for(30ms);
  draws = {1, 0};  // DST02, refused
  test->TakeRandomRoute();
  // Destination 99 and source 77 are in neither name list, so only the first of the three changes
  // may print a line.
  Notify(*test, {Change(kDst01, kSrc05), Change(99, kSrc05), Change(kDst01, 77)});  // unknown devices passed over
  Notify(*test, {Change(kDst01, kSrc05, 2)});  // no longer awaited: the same figure again
  draws = {0, 0};
  test->TakeRandomRoute();  // the last one: the test waits for its change
  // Nothing has arrived since the last take, so handling changes now must not end the test.
  test->HandleArrivedChanges();
  EXPECT_EQ(out.str().find("Finished"), std::string::npos) << out.str();
  EXPECT_FALSE(commandLine->HasReconnected());
  Notify(*test, {Change(kDst01, kSrc05)});

  const std::string text = out.str();
  std::smatch m;
  // regex_match covers the whole text: a line that is missing, extra or out of order fails. Groups
  // 1 to 3 are the times of the three changes and group 4 is the average.
  ASSERT_TRUE(std::regex_match(
      text, m,
      std::regex("Succeeded taking src SRC05 to dst DST01\n"
                 "FAILED taking src SRC05 to dst DST02\n"
                 "Got change notification for src SRC05 to dst DST01 on level 1 after ([0-9]+)ms\n"
                 "Got change notification for src SRC05 to dst DST01 on level 2 after ([0-9]+)ms\n"
                 "Succeeded taking src SRC05 to dst DST01\n"
                 "Got change notification for src SRC05 to dst DST01 on level 1 after ([0-9]+)ms\n"
                 "Finished test, notification average = ([0-9]+)\n"
                 "Succeeded unregistering for destination DST01\n"
                 "Succeeded unregistering for destination DST02\n")))
      << text;
  EXPECT_GE(std::stoi(m[1]), 30) << "timed from the successful take, not the refused one after it";
  EXPECT_EQ(m[2], m[1]);
  // With times of 31 and 1 ms the average is 16; counting the repeated figure of level 2 as well
  // would give 21.
  EXPECT_EQ(std::stoi(m[4]), (std::stoi(m[1]) + std::stoi(m[3])) / 2) << "over the two takes whose change was heard";
  // Three takes were tried, and the refused one is not counted.
  EXPECT_EQ(commandLine->TakeCount(), 2u);
  EXPECT_TRUE(commandLine->HasReconnected()) << "the test asks for the restart";
  EXPECT_TRUE(routerServer->registered.empty());
  test.reset();
  EXPECT_EQ(routerServer->unregistered.size(), 2u) << "nothing is given back twice";
}

TEST_F(NotificationTest, WhatWasHeardBeforeATakeIsHandledBeforeIt) {
  auto test = MakeTest(routerServer);
  ASSERT_TRUE(test->ParseArguments());
  // The draw of 5 asks for more takes than the two made here, so the end of the test does not mix
  // into the output.
  draws = {0, 5};
  ASSERT_TRUE(test->Execute());
  draws = {0, 0};
  test->TakeRandomRoute();  // DST01 from SRC05, awaited
  out.str("");
  LxStatus status = sLxFailed;
  // The change is delivered but not handled, which leaves it waiting when the next take begins.
  std::thread([&] { test->DevNotifyEvent({Change(kDst01, kSrc05)}, &status); }).join();
  draws = {1, 0};
  test->TakeRandomRoute();  // before the next tick of the hand-over
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("Got change notification for src SRC05 to dst DST01 on level 1 "
                                                     "after [0-9]+ms\nFAILED taking src SRC05 to dst DST02\n")))
      << out.str();
}

TEST_F(NotificationTest, ATestWhoseChangesNeverComeEndsAfterAWaitWithoutAnAverage) {
  auto test = MakeTest(routerServer);
  ASSERT_TRUE(test->ParseArguments());
  draws = {0, 0};  // a draw of 0 still makes one take
  ASSERT_TRUE(test->Execute());
  out.str("");
  test->TakeRandomRoute();
  // Four times the command's own wait leaves room for a slow machine and still bounds the loop.
  const auto deadline = CommandTimers::Clock::now() + 4 * CNotificationTestCommandProcessor::kLastChangeWait;
  while (!commandLine->HasReconnected() && CommandTimers::Clock::now() < deadline) {
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 50ms);
  }
  EXPECT_TRUE(commandLine->HasReconnected());
  // The output is cut where the unregistering starts; the average must read none, as no change was
  // heard to divide by.
  EXPECT_EQ(out.str().substr(0, out.str().find("Succeeded unregistering")),
            "Succeeded taking src SRC05 to dst DST01\nFinished test, notification average = none\n");
}

TEST_F(NotificationTest, TheTimerTakesOnItsOwnAndAnInterruptedTestGivesItsRegistrationsBack) {
  auto test = MakeTest(routerServer);
  ASSERT_TRUE(test->ParseArguments());
  draws = {0, 5};
  ASSERT_TRUE(test->Execute());
  // The first tick comes after the shortest interval.
  const auto deadline = CommandTimers::Clock::now() + 5s;
  // The queue is empty by now, so the take that the timer makes draws zeros: DST01 from SRC05. The
  // loop stops at the first one, well before the planned number is reached.
  while (server.Received(kDeviceSimpleTake).empty() && CommandTimers::Clock::now() < deadline) {
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 50ms);
  }
  EXPECT_EQ(server.Received(kDeviceSimpleTake).size(), 1u);
  EXPECT_NE(out.str().find("Succeeded taking src SRC05 to dst DST01\n"), std::string::npos) << out.str();
  test.reset();  // as the driver does after a stop signal
  EXPECT_TRUE(routerServer->registered.empty());
  EXPECT_EQ(routerServer->unregistered, (std::vector<std::int32_t>{kDst01, kDst02}));
  // Unlike a test that ran to its end, an interrupted one does not ask for the restart.
  EXPECT_FALSE(commandLine->HasReconnected());
}

}  // namespace
}  // namespace lx::cli::testing
