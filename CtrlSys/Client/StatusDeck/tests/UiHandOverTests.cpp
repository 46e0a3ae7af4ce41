// Work handed to the user-interface thread runs there in order; beyond the bound it is dropped
// and counted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <thread>

#include "UiHandOver.h"

namespace {

TEST(UiHandOver, RunsOnTheUiThreadInOrderAndCountsWhatDidNotFit) {
  QObject context;
  lx::statusdeck::UiHandOver handOver(&context, 3);
  std::vector<int> ran;
  bool onUiThread = true;
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) {
      handOver.Post([&, i] {
        ran.push_back(i);
        onUiThread = onUiThread && QThread::currentThread() == context.thread();
      });
    }
  });
  other.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 5000));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(onUiThread);
  EXPECT_EQ(handOver.Dropped(), 2u);
  ASSERT_TRUE(handOver.Post([&] { ran.push_back(9); })) << "room again once the queue ran";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 4; }, 5000));
}

}  // namespace
