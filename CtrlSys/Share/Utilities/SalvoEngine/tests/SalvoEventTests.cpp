// A salvo's events executed through a device control whose answers each case sets, on the demo
// site's configuration: the calls in file order, the overall status, the errors each reports,
// and the salvos that cannot run.
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "Platform/Sys/SyncObjects.h"
#include "Platform/Text/TextCodec.h"
#include "Utilities/SalvoEngine/Salvo.h"
#include "SalvoTestSupport.h"
#include "Utilities/SalvoEngine/SalvoText.h"

namespace {

using namespace lx::salvo;
using namespace lx::salvo::testing;

// Runs salvos against a fake device control, which journals the calls it gets and answers as each
// case sets it, and a client that records completions and error lists.
class SalvoExecution : public SalvoSite {
 protected:
  // Builds a new CLxSalvo for each run, so state passes between runs only through the fake, the
  // client and the database. The run is over when this returns, so the tests can look at the
  // journal at once.
  LxStatus Run(const std::vector<std::string>& lines, LxBoolean tielines = lxbTrue) {
    CLxSalvo salvo;
    salvo.SetLocalDB(m_localDb.Get());
    salvo.SetDevControl(m_control.Get());
    salvo.SetUserID(kOperator);
    salvo.SetAllowTielines(tielines);
    salvo.SetResultClient(&m_client);
    return salvo.ExecuteSalvoFile(WriteSalvo("case.sal", Lines(lines)));
  }

  ComPtr<FakeDevControl> m_control = MakeComObject<FakeDevControl>();
  RecordingClient m_client;
};

// A sentence whose names are long is cut between characters, never inside one.
TEST(SalvoSentence, ALongSentenceIsCutBetweenCharacters) {
  // 510 letters leave room for one byte, but the next character needs two. A plain cut at 511
  // would keep half of it and break the UTF-8, so the whole character has to go.
  const std::string longName(kMaxSentenceLength - 1, 'x');
  const std::string cut = CutSentence(longName + "\xC3\xA9\xC3\xA9");  // two-byte characters across the limit
  EXPECT_EQ(cut, longName);
  EXPECT_TRUE(lx::IsValidUtf8(cut));
  EXPECT_EQ(CutSentence("short"), "short");
}

TEST_F(SalvoExecution, EveryEventRunsInFileOrderAndReportsItsOwnFailures) {
  // The ids behind these names: device 5 is SRC05, 33 is DST01 and 34 is DST02; level 1 is VIDEO,
  // 2 is AUD1 and 3 is AUD2. A TAKE line gives destination device and level first, then source
  // device and level.
  const std::string locked = "There was an error switching level VIDEO on source SRC05 to level VIDEO on destination DST01.";
  const std::string audioLock = "There was an error locking level AUD1 on device DST02.";
  // In the journal, "1<-5.1" is destination level 1 taken from level 1 of device 5, and a trailing
  // "m1" is the source master flag. "33.2d=3" is a lock/protect entry for destination level 2 of
  // device 33 with operation 3; "s" in place of "d" marks a source.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(FakeDevControl&)> answers;
    std::vector<std::string> journal;
    LxStatus status;
    std::vector<SalvoErrorEntry> errors;
  };
  // The status follows from the events: sLxSuccess when none fails, sLxPartialSuccess when some
  // do, sLxUnknownCOMError when all do. With nothing to do for three lines, the PAUSE alone
  // succeeds, hence partial success. In the first case the two TAKE lines to device 34 join in one
  // call, and a pause leaves no trace in the journal.
  const Case cases[] = {
      {"every kind of line, all succeed",
       {"DEST_LPR_ALL\t33\tFORCE_RELEASE", "TAKE_ALL\t33\t1", "TAKE\t34\t1\t2\t1", "TAKE\t34\t3\t3\t3\tSRC_MASTER",
        "PAUSE\t0", "SOURCE_LPR\t5\t2\tPROTECT", "PREVSRC\t35\t1", "PREVSRC_ALL\t36"},
       [](FakeDevControl& c) {
         c.previous[{35, kVideo}] = {7, kVideo, sLxSuccess};
         c.previous[{36, kAudio1}] = {8, kAudio2, sLxSuccess};
       },
       {"lpr user 2 33.1d=3 33.2d=3 33.3d=3", "take user 2 dst 33 tielines 1 1<-1.1 2<-1.2 3<-1.3",
        "take user 2 dst 34 tielines 1 1<-2.1 3<-3.3m1", "lpr user 2 5.2s=1",
        "take user 2 dst 35 tielines 1 1<-7.1", "take user 2 dst 36 tielines 1 1<-0.0 2<-8.3 3<-0.0"},
       sLxSuccess,
       {}},
      {"a refused take among three events",
       {"TAKE\t34\t1\t2\t1", "TAKE\t33\t1\t5\t1", "PAUSE\t0"},
       [](FakeDevControl& c) { c.takeStatus[{33, kVideo}] = sLxDstLocked; },
       {"take user 2 dst 34 tielines 1 1<-2.1", "take user 2 dst 33 tielines 1 1<-5.1"},
       sLxPartialSuccess,
       {{sLxDstLocked, locked}}},
      {"a refused lock entry while the call itself answers success",
       {"DEST_LPR_ALL\t34\tLOCK"},
       [](FakeDevControl& c) { c.lprStatus[{34, kAudio1, ddLxDestination}] = sLxDstProtected; },
       {"lpr user 2 34.1d=0 34.2d=0 34.3d=0"},
       sLxUnknownCOMError,
       {{sLxDstProtected, audioLock}}},
      {"a call that answers no status for its takes fails them",
       {"TAKE\t34\t1\t2\t1", "TAKE\t33\t1\t5\t1"},
       [](FakeDevControl& c) { c.unanswered = {33}; },
       {"take user 2 dst 34 tielines 1 1<-2.1", "take user 2 dst 33 tielines 1 unanswered"},
       sLxPartialSuccess,
       {{sLxFailed, locked}}},
      {"calls that fail as a whole report no entries",
       {"TAKE\t33\t1\t5\t1", "DEST_LPR\t33\t1\tLOCK"},
       [](FakeDevControl& c) { c.failAll = E_FAIL; },
       {"take user 2 dst 33 tielines 1 1<-5.1", "lpr user 2 33.1d=0"},
       sLxUnknownCOMError,
       {}},
      {"events that find nothing to do fail without a call",
       {"TAKE_ALL\t33\t999", "SOURCE_LPR_ALL\t999\tLOCK", "PREVSRC_ALL\t999", "PAUSE\t0"},
       [](FakeDevControl&) {},
       {},
       sLxPartialSuccess,
       {}},
      {"the header alone", {}, [](FakeDevControl&) {}, {}, sLxSuccess, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Journal and error lists are compared whole, so a fake or client kept from the case before
    // would fail this one. The answers must be set before the run.
    m_control = MakeComObject<FakeDevControl>();
    m_client = RecordingClient();
    c.answers(*m_control);
    EXPECT_EQ(Run(c.lines), c.status);
    EXPECT_EQ(m_control->journal, c.journal);
    // Exactly one completion is expected, with the status the call also returns.
    EXPECT_EQ(m_client.completions, std::vector<LxStatus>{c.status});
    // A run without error entries must send no list at all, not an empty one, even when its status
    // is a failure.
    EXPECT_EQ(m_client.errorLists, c.errors.empty() ? std::vector<std::vector<SalvoErrorEntry>>{}
                                                    : std::vector<std::vector<SalvoErrorEntry>>{c.errors});
  }
}

// Neighbouring take lines go out as one call per destination device, or as one call for them all
// where the device control takes many destinations at once; each line still answers its own
// takes, and the errors come in the order of the lines. With tielines allowed only neighbours to
// the same destination join, so the lines keep their order.
TEST_F(SalvoExecution, NeighbouringTakeLinesGoOutTogetherAndEachLineKeepsItsStatus) {
  // The destinations alternate, 33, 34, 33, 34, so no two neighbouring lines share one and the
  // effect of the tieline setting shows.
  const std::vector<std::string> lines = {"TAKE\t33\t1\t5\t1", "TAKE\t34\t1\t6\t1", "TAKE\t33\t2\t7\t2",
                                          "TAKE\t34\t2\t8\t2", "PREVSRC\t35\t1"};
  struct Case {
    LxBoolean tielines;
    bool multiTake;
    std::vector<std::string> journal;
  };
  // Without tielines the four TAKE lines shrink to two calls, levels 1 and 2 of device 33 and then
  // of 34; with tielines they stay four. With many destinations in a call they become one, which
  // lists two destinations without tielines and four with them. The PREVSRC line goes out by
  // itself each time.
  const Case cases[] = {
      {lxbFalse, false,
       {"take user 2 dst 33 tielines 0 1<-5.1 2<-7.2", "take user 2 dst 34 tielines 0 1<-6.1 2<-8.2",
        "take user 2 dst 35 tielines 0 1<-7.1"}},
      {lxbTrue, false,
       {"take user 2 dst 33 tielines 1 1<-5.1", "take user 2 dst 34 tielines 1 1<-6.1",
        "take user 2 dst 33 tielines 1 2<-7.2", "take user 2 dst 34 tielines 1 2<-8.2",
        "take user 2 dst 35 tielines 1 1<-7.1"}},
      {lxbFalse, true,
       {"takes user 2 tielines 0 | 33 1<-5.1 2<-7.2 | 34 1<-6.1 2<-8.2", "take user 2 dst 35 tielines 0 1<-7.1"}},
      {lxbTrue, true,
       {"takes user 2 tielines 1 | 33 1<-5.1 | 34 1<-6.1 | 33 2<-7.2 | 34 2<-8.2",
        "take user 2 dst 35 tielines 1 1<-7.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tielines == lxbTrue ? "tielines allowed" : "no tielines") +
                 (c.multiTake ? ", many destinations in one call" : ""));
    m_control = MakeComObject<FakeDevControl>();
    m_control->offersMultiTake = c.multiTake;
    m_client = RecordingClient();
    // The second and third lines are refused. Where the takes are grouped by destination, the
    // answer for device 33 comes before that for 34, yet the errors must start with the locked 34:
    // their order is that of the lines, not of the calls.
    m_control->takeStatus[{34, kVideo}] = sLxDstLocked;
    m_control->takeStatus[{33, kAudio1}] = sLxRouterOffline;
    m_control->previous[{35, kVideo}] = {7, kVideo, sLxSuccess};
    EXPECT_EQ(Run(lines, c.tielines), sLxPartialSuccess);
    EXPECT_EQ(m_control->journal, c.journal);
    // An assertion, because the loop below reads the first list.
    ASSERT_EQ(m_client.errorLists.size(), 1u);
    std::vector<LxStatus> refused;
    for (const SalvoErrorEntry& e : m_client.errorLists[0]) refused.push_back(e.eStatus);
    EXPECT_EQ(refused, (std::vector<LxStatus>{sLxDstLocked, sLxRouterOffline}));
  }
}

// The site's configuration, except that a device's name on a level cannot be read: the lookup
// raises.
class RaisingDeviceNames : public CLxLocalDB {
 public:
  // Has to throw: a failure code would only put the placeholder in the sentence, and the refusal
  // could still be worded.
  HRESULT GetDeviceNameForLevel(std::int32_t, std::int32_t, std::string*) override {
    throw std::runtime_error("device names unavailable");
  }
};

// A refused entry whose error cannot be worded still fails its event: the lock line as much as
// the take line, though the device control answered the lock call itself.
TEST_F(SalvoExecution, ARefusalThatCannotBeWordedStillFailsItsEvent) {
  auto names = MakeComObject<RaisingDeviceNames>();
  // The replacement needs its configuration loaded, since DEST_LPR_ALL finds the three levels of
  // device 34 through it.
  ASSERT_EQ(names->InitializeDB(), S_OK);
  m_localDb = names;
  m_control->lprStatus[{34, kAudio1, ddLxDestination}] = sLxDstProtected;
  m_control->takeStatus[{33, kVideo}] = sLxDstLocked;
  // Both lines must count as failed. Had the exception hidden one refusal, that event would pass
  // and the status would be partial success. The take in the journal also shows that the exception
  // in the first event does not end the salvo.
  EXPECT_EQ(Run({"DEST_LPR_ALL\t34\tLOCK", "TAKE\t33\t1\t5\t1"}), sLxUnknownCOMError);
  EXPECT_EQ(m_control->journal, (std::vector<std::string>{"lpr user 2 34.1d=0 34.2d=0 34.3d=0",
                                                          "take user 2 dst 33 tielines 1 1<-5.1"}));
  EXPECT_EQ(m_client.completions, std::vector<LxStatus>{sLxUnknownCOMError});
}

TEST_F(SalvoExecution, TheCallersTielineChoiceReachesEveryTakeAndErrorsWaitToBeAskedFor) {
  // One refusal makes sure there is an error to hold back from the client.
  m_control->takeStatus[{33, kVideo}] = sLxNoTielineAvailable;
  m_client.wantErrors = false;
  // The tieline choice must show as "tielines 0" both in the single take and in the take on all
  // levels.
  EXPECT_EQ(Run({"TAKE\t33\t1\t5\t1", "TAKE_ALL\t34\t2"}, lxbFalse), sLxPartialSuccess);
  EXPECT_EQ(m_control->journal, (std::vector<std::string>{"take user 2 dst 33 tielines 0 1<-5.1",
                                                          "take user 2 dst 34 tielines 0 1<-2.1 2<-2.2 3<-2.3"}));
  EXPECT_TRUE(m_client.errorLists.empty()) << "a client that does not ask gets no error data";
}

TEST_F(SalvoExecution, ASalvoThatCannotRunReportsWhyAndRunsNothing) {
  // The content is a valid salvo, so the missing write permission alone must stop it: the file is
  // opened for reading and writing.
  const std::string readOnly = WriteSalvo("readonly.sal", Lines({"TAKE\t33\t1\t5\t1"}));
  ::chmod(readOnly.c_str(), 0444);
  const bool root = ::geteuid() == 0;  // root may write to any file
  struct Case {
    std::string path;
    LxStatus status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {SystemSalvoFolder() + "missing.sal", sLxFailedFileIO, "cannot open salvo file"},
      {WriteSalvo("bad.sal", Lines({"TAKE\t33\t1\t5\t1", "take\t33\t1\t5\t1"})), sLxConfigError, "line 5: "},
  };
  std::vector<Case> all = cases;
  if (!root) all.push_back({readOnly, sLxFailedFileIO, "for reading and writing"});
  for (const Case& c : all) {
    SCOPED_TRACE(c.path);
    m_client = RecordingClient();
    CLxSalvo salvo;
    salvo.SetLocalDB(m_localDb.Get());
    salvo.SetDevControl(m_control.Get());
    salvo.SetResultClient(&m_client);
    EXPECT_EQ(salvo.ExecuteSalvoFile(c.path), c.status);
    EXPECT_EQ(m_client.completions, std::vector<LxStatus>{c.status});
    // The reason reaches the client as a single error list; the checks below index into it, so
    // they need these assertions.
    ASSERT_EQ(m_client.errorLists.size(), 1u);
    ASSERT_FALSE(m_client.errorLists[0].empty());
    EXPECT_NE(m_client.errorLists[0][0].text.find(c.error), std::string::npos) << m_client.errorLists[0][0].text;
  }
  // The first event line of bad.sal is valid, so an empty journal shows that the whole file is
  // read before any event runs.
  EXPECT_TRUE(m_control->journal.empty());

  m_client = RecordingClient();
  // Without a database even a lone PAUSE, which needs no names, is refused.
  CLxSalvo withoutConfiguration;
  withoutConfiguration.SetDevControl(m_control.Get());
  withoutConfiguration.SetResultClient(&m_client);
  EXPECT_EQ(withoutConfiguration.ExecuteSalvoFile(WriteSalvo("good.sal", Lines({"PAUSE\t0"}))), sLxInvalidDB);
  EXPECT_EQ(m_client.completions, std::vector<LxStatus>{sLxInvalidDB});
}

TEST_F(SalvoExecution, APauseEndsAtOnceWhenTheSalvoIsStopped) {
  lx::Event stop(true, true);
  CLxSalvo salvo;
  salvo.SetLocalDB(m_localDb.Get());
  salvo.SetDevControl(m_control.Get());
  salvo.SetStopEvent(&stop);
  // The pause would last an hour, so the test ends soon only if the stop event cuts it short. The
  // stop ends the pause and not the salvo: the take after it still goes out, and the status is
  // success.
  EXPECT_EQ(salvo.ExecuteSalvoFile(WriteSalvo("long.sal", Lines({"PAUSE\t3600000", "TAKE\t33\t1\t5\t1"}))), sLxSuccess);
  EXPECT_EQ(m_control->journal.size(), 1u);
}

TEST_F(SalvoExecution, DescriptionsNameWhatEachLineDoes) {
  CLxSalvo salvo;
  // No device control is set, as descriptions need only the database.
  salvo.SetLocalDB(m_localDb.Get());
  std::vector<std::string> lines;
  salvo.GetDescriptions(WriteSalvo("described.sal",
                                   Lines({"TAKE\t33\t1\t34\t2\tBCAST_MASTER", "TAKE_ALL\t33\t1", "SOURCE_LPR\t5\t2\tLOCK",
                                          "SOURCE_LPR_ALL\t5\tPROTECT", "DEST_LPR\t33\t3\tRELEASE",
                                          "DEST_LPR_ALL\t33\tFORCE_RELEASE", "PAUSE\t500", "PREVSRC\t33\t1",
                                          "PREVSRC_ALL\t999", "BUTTON_LEGEND\tNEWS"})),
                        &lines);
  // Ten lines give nine descriptions, because BUTTON_LEGEND is no event. The first shows the
  // change of order: the file puts destination 33 level 1 before source 34 level 2, the sentence
  // names the source first. The unknown device 999 still gets a line, with the placeholder as its
  // name.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "TAKE AUD1 on DST02 to VIDEO on DST01 [BROADCAST MASTER].",
                       "TAKE SRC01 to DST01 on all levels.",
                       "LOCK source level AUD1 on SRC05.",
                       "PROTECT all source levels on SRC05.",
                       "RELEASE destination level AUD2 on DST01.",
                       "FORCE RELEASE all destination levels on DST01.",
                       "PAUSE for 500 milliseconds.",
                       "TAKE the PREVIOUS SOURCE to VIDEO on DST01.",
                       "TAKE the PREVIOUS SOURCE to [NOT IN LIVE DB] on all levels.",
                   }));
  EXPECT_EQ(salvo.GetButtonLegend(SystemSalvoFolder() + "described.sal"), "NEWS");

  CLxSalvo withoutConfiguration;
  // Still holds the nine descriptions from above, which would hide whether the next call adds any.
  lines.clear();
  // Without a database there are no descriptions at all, rather than sentences with empty names.
  withoutConfiguration.GetDescriptions(SystemSalvoFolder() + "described.sal", &lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
