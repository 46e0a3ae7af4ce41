// Work handed to the user-interface thread runs there in order; beyond the bound it is dropped,
// counted, and the resync runs there after the work that was queued.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>

#include "UiHandOver.h"

namespace {

TEST(UiHandOver, RunsOnTheUiThreadInOrderAndResyncsThereAfterADrop) {
  std::vector<std::string> log;
  lx::client::UiHandOver handOver("deck", [&](const std::string& line) { log.push_back(line); }, 3);
  std::vector<int> ran;
  bool onUiThread = true;
  QThread* const ui = QThread::currentThread();
  handOver.SetResync([&] {
    ran.push_back(-1);
    onUiThread = onUiThread && QThread::currentThread() == ui;
  });
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) {
      handOver.Post([&, i] {
        ran.push_back(i);
        onUiThread = onUiThread && QThread::currentThread() == ui;
      });
    }
  });
  // The event loop does not turn until the producer is joined, so nothing is taken out meanwhile:
  // 0, 1 and 2 fill the three places, 3 and 4 are dropped.
  other.join();
  // Waiting turns the event loop, which lets the notifier fire; the four entries are three items
  // and the resync's -1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 4; }, 5000));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, -1}));
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(handOver.Dropped(), 2u);
  // One line for the first drop, one for the resync.
  EXPECT_EQ(log.size(), 2u);
  ASSERT_TRUE(handOver.Post([&] { ran.push_back(9); })) << "room again once the queue ran";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 5; }, 5000));
}

TEST(UiHandOver, NothingRunsOnceItIsGone) {
  bool ran = false;
  {
    lx::client::UiHandOver handOver("deck", {});
    handOver.Post([&] { ran = true; });
  }
  // The wake-up was written but not yet read when the object went; turning the loop now gives a
  // leftover notifier its chance to fire.
  QTest::qWait(50);
  EXPECT_FALSE(ran);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Socket notifiers need the event dispatcher that the application object sets up for this
  // thread.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
