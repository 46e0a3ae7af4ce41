// The preview of a salvo on the demo site: every line's description, then what would stop it
// now, where what earlier lines release is not held against later ones.
#include "Utilities/SalvoEngine/Salvo.h"
#include "SalvoTestSupport.h"

namespace {

using namespace lx::salvo;
using namespace lx::salvo::testing;

class SalvoPreview : public SalvoSite {
 protected:
  std::vector<std::string> Preview(const std::vector<std::string>& lines) {
    CLxSalvo salvo;
    salvo.SetLocalDB(m_localDb.Get());
    salvo.SetDevControl(m_control.Get());
    // The preview is made for the operator: in the cases below a lock held by `kAdmin` is another
    // user's, one held by `kOperator` is the user's own.
    salvo.SetUserID(kOperator);
    std::vector<std::string> preview;
    salvo.GetPreview(WriteSalvo("preview.sal", Lines(lines)), &preview);
    return preview;
  }

  // Reads the expected wording from the same database object the salvo uses, so the test does not
  // depend on how the message is phrased.
  std::string LongText(LxStatus status) {
    std::string text;
    EXPECT_EQ(m_localDb->GetLongLxErrorMessageByID(status, &text), S_OK);
    return text;
  }

  ComPtr<FakeDevControl> m_control = MakeComObject<FakeDevControl>();
};

TEST_F(SalvoPreview, ReleasesComeBeforeTheTakesThatFollowThem) {
  const std::string take = "TAKE\t33\t1\t5\t1";
  const std::string takeText = "TAKE VIDEO on SRC05 to VIDEO on DST01.";
  // The state functions capture this by reference, which holds because they run within this test.
  const LxLPR byAdmin{lprLxLock, kAdmin};
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(FakeDevControl&)> state;
    std::vector<std::string> preview;
  };
  // Each case sets the control's state, then lists the whole preview in order. An error line
  // follows the description of the line it belongs to, so in the second case the refused release
  // and the take after it each bring their own.
  const Case cases[] = {
      {"a force release frees the destination for the take",
       {"DEST_LPR_ALL\t33\tFORCE_RELEASE", take},
       [&](FakeDevControl& c) { c.lprState[{33, kVideo, ddLxDestination}] = byAdmin; },
       {"FORCE RELEASE all destination levels on DST01.", takeText}},
      {"a release of another user's lock frees nothing",
       {"DEST_LPR\t33\t1\tRELEASE", take},
       [&](FakeDevControl& c) { c.lprState[{33, kVideo, ddLxDestination}] = byAdmin; },
       {"RELEASE destination level VIDEO on DST01.", "*** ERROR [VIDEO on DST01]: LOCKED BY ADMIN", takeText,
        "*** ERROR [VIDEO on DST01]: LOCKED"}},
      {"the user's own lock locked again, and a destination it protects itself",
       {"DEST_LPR\t33\t1\tLOCK", "TAKE\t34\t1\t5\t1"},
       [&](FakeDevControl& c) {
         // Neither state gives an error line: locking again what the operator has locked is
         // allowed, and so is a take to a destination the operator protects.
         c.lprState[{33, kVideo, ddLxDestination}] = {lprLxLock, kOperator};
         c.lprState[{34, kVideo, ddLxDestination}] = {lprLxProtect, kOperator};
       },
       {"LOCK destination level VIDEO on DST01.", "TAKE VIDEO on SRC05 to VIDEO on DST02."}},
      {"a destination's status: in use is no error, a locked one is",
       {take, "TAKE\t34\t1\t5\t1"},
       [&](FakeDevControl& c) {
         // Both destinations answer something other than success, but only the second status
         // becomes an error line, worded by the database.
         c.dstStatus[{33, kVideo}] = sLxDestinationInUse;
         c.dstStatus[{34, kVideo}] = sLxInvalidSrc;
       },
       {takeText, "TAKE VIDEO on SRC05 to VIDEO on DST02.", "*** ERROR [VIDEO on DST02]: " + LongText(sLxInvalidSrc)}},
      {"sources held by others, destinations first",
       {"TAKE_ALL\t33\t5"},
       [&](FakeDevControl& c) {
         // One TAKE_ALL line meets three obstacles on three levels. The error for destination 33
         // is expected ahead of the two for source 5, although its level is not the reason:
         // destinations are reported as a group before sources.
         c.lprState[{5, kAudio1, ddLxSource}] = {lprLxProtect, kAdmin};
         c.lprState[{5, kAudio2, ddLxSource}] = {lprLxPathLock, kAdmin};
         c.lprState[{33, kVideo, ddLxDestination}] = {lprLxPathProtect, kAdmin};
       },
       {"TAKE SRC05 to DST01 on all levels.", "*** ERROR [VIDEO on DST01]: PATH PROTECTED",
        "*** ERROR [AUD1 on SRC05]: PROTECTED", "*** ERROR [AUD2 on SRC05]: PATH LOCKED"}},
      {"a pause is its description", {"PAUSE\t250"}, [](FakeDevControl&) {}, {"PAUSE for 250 milliseconds."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new control drops the state and journal of the case before. It must be in place before the
    // state is set and before `Preview` hands its pointer to the salvo.
    m_control = MakeComObject<FakeDevControl>();
    c.state(*m_control);
    EXPECT_EQ(Preview(c.lines), c.preview);
    // The fake journals takes and lock changes but not its state queries, so the preview may ask
    // for states and still leave the journal empty.
    EXPECT_TRUE(m_control->journal.empty()) << "a dry run takes and locks nothing";
  }
}

}  // namespace
