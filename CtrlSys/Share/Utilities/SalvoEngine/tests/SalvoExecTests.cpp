// The executor on the demo site: salvos found by their database ID inside the salvo folder, run
// in the requester's name, their outcome passed on to a bus-style client, and every request
// answered, also those that cannot run.
#include "Utilities/SalvoEngine/SalvoExec.h"

#include <chrono>
#include <thread>

#include "SalvoTestSupport.h"

namespace {

using namespace lx::salvo;
using namespace lx::salvo::testing;

// Keeps what the executor reports so that a test can compare it afterwards. The return value of
// the completion callback decides whether the error data callback follows, and a test changes it
// through `answer`.
class SalvoClient : public ComObject<ILxSalvoClient2Itf> {
 public:
  HRESULT answer = S_OK;  // S_OK asks for the error data
  std::vector<std::pair<std::int32_t, LxStatus>> completions;
  std::vector<std::vector<LxSalvoErrorData>> errorLists;

  HRESULT SalvoCompleteCallback(std::int32_t salvoId, LxStatus status) override {
    completions.emplace_back(salvoId, status);
    return answer;
  }
  HRESULT SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& errors) override {
    errorLists.push_back(errors);
    return S_OK;
  }
};

class SalvoExecutor : public SalvoSite {
 protected:
  // The base class has to build the site first, since the rows go into `s_site`. The last number
  // of a salvo row is the ID of its path row: salvo 2 points to path 10 and so to two.sal. Rows
  // and two.sal are written once and shared by the tests of this suite, so a test that needs
  // changing lines uses salvo 6 and writes six.sal itself.
  static void SetUpTestSuite() {
    SalvoSite::SetUpTestSuite();
    std::string error;
    // Salvo 2 takes twice, 3 leads out of the salvo folder, 4 names a missing file, 5 a path
    // that is null; 6 is rewritten by a test.
    const lx::demo::testing::TableRows rows = {
        {"Path",
         {{10, "\\quorvex\\ardo\\usersys\\live\\two.sal", 0},
          {11, "\\quorvex\\ardo\\usersys\\live\\..\\..\\etc\\dblogins", 0},
          {12, "\\quorvex\\ardo\\usersys\\live\\gone.sal", 0},
          {13, Variant::Null(), 0},
          {14, "\\quorvex\\ardo\\usersys\\live\\six.sal", 0}}},
        {"Salvo", {{2, "TWO", 10}, {3, "OUT", 11}, {4, "GONE", 12}, {5, "NULL", 13}, {6, "SIX", 14}}},
    };
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*s_site->OpenOwner(), rows, &error), S_OK) << error;
    // After the keyword come destination, destination level, source and source level: the first
    // line puts source 5 level 1 on destination 33 level 1.
    WriteSalvo("two.sal", Lines({"TAKE\t33\t1\t5\t1", "TAKE\t34\t1\t6\t1"}));
  }

  void SetUp() override {
    SalvoSite::SetUp();
    ASSERT_TRUE(m_exec.SetLxData(m_localDb.Get()));
    ASSERT_TRUE(m_exec.SetLxControlItf(m_control->GetUnknown()));
  }

  // Each test gets its own control, so its journal starts empty. It is declared before the
  // executor and therefore destroyed after it.
  ComPtr<FakeDevControl> m_control = MakeComObject<FakeDevControl>();
  CLxSalvoExec m_exec{nullptr};
};

TEST_F(SalvoExecutor, RunsTheSalvoOfAnIDForItsUserAndPassesTheOutcomeOn) {
  // The fake answers success for the call as a whole and these statuses for the single takes, so
  // the failures can be noticed only in the status list. The journal below also shows that the
  // first failure does not keep the second take from running.
  m_control->takeStatus[{33, kVideo}] = sLxDstLocked;
  m_control->takeStatus[{34, kVideo}] = sLxSourceProtected;
  auto client = MakeComObject<SalvoClient>();
  m_exec.ExecuteSalvo(2, kAdmin, lxbFalse, client.Get(), nullptr);
  EXPECT_EQ(m_control->journal, (std::vector<std::string>{"take user 1 dst 33 tielines 0 1<-5.1",
                                                          "take user 1 dst 34 tielines 0 1<-6.1"}));
  // Two takes failing for different reasons end in one general status; what went wrong with each
  // is told by the error data.
  EXPECT_EQ(client->completions, (std::vector<std::pair<std::int32_t, LxStatus>>{{2, sLxUnknownCOMError}}));
  ASSERT_EQ(client->errorLists.size(), 1u);
  ASSERT_EQ(client->errorLists[0].size(), 2u) << "in the order the errors arose";
  EXPECT_EQ(client->errorLists[0][0].eStatus, sLxDstLocked);
  EXPECT_EQ(client->errorLists[0][1].eStatus, sLxSourceProtected);
  // Destinations start at ID 33, so 34 is the second one, DST02, while source 6 is SRC06.
  EXPECT_EQ(client->errorLists[0][1].tbsErrorText,
            "There was an error switching level VIDEO on source SRC06 to level VIDEO on destination DST02.");

  auto declining = MakeComObject<SalvoClient>();
  // S_FALSE is a success code in COM, so this client declines the errors without its callback
  // counting as failed.
  declining->answer = S_FALSE;
  m_exec.ExecuteSalvo(2, kAdmin, lxbTrue, declining.Get(), nullptr);
  EXPECT_EQ(declining->completions.size(), 1u);
  EXPECT_TRUE(declining->errorLists.empty()) << "no error data unless asked for";

  // An in-process client beside it that asks for the errors: both get them.
  RecordingClient inProcess;
  // The same client still answers S_FALSE, but its list count goes from 0 to 1 below: one client
  // asking is enough for both to be told.
  m_exec.ExecuteSalvo(2, kAdmin, lxbTrue, declining.Get(), &inProcess);
  EXPECT_EQ(inProcess.completions, std::vector<LxStatus>{sLxUnknownCOMError});
  ASSERT_EQ(inProcess.errorLists.size(), 1u);
  EXPECT_EQ(inProcess.errorLists[0].size(), 2u);
  EXPECT_EQ(declining->errorLists.size(), 1u);
}

// The executor keeps the salvos it read; a file rewritten since runs its new lines.
TEST_F(SalvoExecutor, ASalvoWhoseFileChangedRunsItsNewLines) {
  WriteSalvo("six.sal", Lines({"TAKE\t35\t1\t7\t1"}));
  // The file has to be older than the settle time when it is first run. Without the wait the
  // executor might not keep what it read, and the rewrite below would prove nothing about
  // replacing a kept salvo.
  std::this_thread::sleep_for(SalvoFileCache::kSettle + std::chrono::milliseconds(100));  // kept once read
  m_exec.ExecuteSalvo(6, kAdmin, lxbFalse, nullptr, nullptr);
  m_exec.ExecuteSalvo(6, kAdmin, lxbFalse, nullptr, nullptr);
  // The new text differs from the old one in a single digit and has the same length, so the file's
  // size alone cannot reveal the change.
  WriteSalvo("six.sal", Lines({"TAKE\t35\t1\t8\t1"}));
  m_exec.ExecuteSalvo(6, kAdmin, lxbFalse, nullptr, nullptr);
  EXPECT_EQ(m_control->journal, (std::vector<std::string>{"take user 1 dst 35 tielines 0 1<-7.1",
                                                          "take user 1 dst 35 tielines 0 1<-7.1",
                                                          "take user 1 dst 35 tielines 0 1<-8.1"}));
}

TEST_F(SalvoExecutor, ASalvoThatCannotRunIsStillAnswered) {
  // ID 17 has no salvo row and salvo 5 has one whose path is null, yet both give the same status
  // and text. Salvo 3 is refused for where its path leads, salvo 4 because its file does not
  // exist. `error` need only occur somewhere in the reported text.
  const struct {
    std::int32_t salvoId;
    LxStatus status;
    const char* error;
  } cases[] = {
      {17, sLxInvalidID, "Error finding salvo path for salvo ID 17"},
      {5, sLxInvalidID, "Error finding salvo path for salvo ID 5"},
      {3, sLxFailedFileIO, "does not lead into the salvo folder"},
      {4, sLxFailedFileIO, "cannot open salvo file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.salvoId);
    auto client = MakeComObject<SalvoClient>();
    m_exec.ExecuteSalvo(c.salvoId, kAdmin, lxbTrue, client.Get(), nullptr);
    EXPECT_EQ(client->completions, (std::vector<std::pair<std::int32_t, LxStatus>>{{c.salvoId, c.status}}));
    ASSERT_EQ(client->errorLists.size(), 1u);
    ASSERT_EQ(client->errorLists[0].size(), 1u);
    EXPECT_NE(client->errorLists[0][0].tbsErrorText.find(c.error), std::string::npos)
        << client->errorLists[0][0].tbsErrorText;
  }
  // One control served all the cases, so an empty journal here covers each of them.
  EXPECT_TRUE(m_control->journal.empty());

  // This executor gets a device control but no database object. Salvo 2 runs in the first test, so
  // the missing database is what stops it here, and the client still hears its completion.
  CLxSalvoExec withoutConfiguration(nullptr);
  withoutConfiguration.SetLxControlItf(m_control->GetUnknown());
  auto client = MakeComObject<SalvoClient>();
  withoutConfiguration.ExecuteSalvo(2, kAdmin, lxbTrue, client.Get(), nullptr);
  EXPECT_EQ(client->completions, (std::vector<std::pair<std::int32_t, LxStatus>>{{2, sLxInvalidDB}}));
}

}  // namespace
