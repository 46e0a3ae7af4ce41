// The status client's window in a real X display (Xvfb) against the run command's controller
// (root only): it follows a take, beeps at Enter and stays, and Escape closes it and keeps its
// place for the next start.
#include <QKeyEvent>

#include "DeckTestSupport.h"
#include "WindowPosition.h"

namespace {

using namespace statusdeck::testing;

TEST_F(DeckAgainstTheController, ARealWindowFollowsATakeAndKeepsItsPlace) {
  deck = MakeDeck();
  ASSERT_TRUE(deck->Start()) << ::testing::PrintToString(prompts->told);
  deck->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(deck.get()));
  ASSERT_NO_FATAL_FAILURE(Take(kDst01 + 2, 9));
  EXPECT_TRUE(WaitForCell(*deck, 3, 1, "SRC09")) << deck->Grid().Text(3, 1);
  SaveScreenshot(*deck, "window-after-take");

  QTest::keyClick(deck.get(), Qt::Key_Return);
  EXPECT_TRUE(deck->isVisible()) << "Enter does not close the window";

  const QRect placed(40, 60, 640, 360);
  deck->setGeometry(placed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return deck->geometry() == placed; }, kWaitMs));
  QTest::keyClick(deck.get(), Qt::Key_Escape);
  EXPECT_FALSE(deck->isVisible());
  const auto saved = lx::client::ReadWindowEdges(lx::statusdeck::kWindowPositionSubkey);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->left, 40);
  EXPECT_EQ(saved->right, 680);
  EXPECT_EQ(saved->top, 60);
  EXPECT_EQ(saved->bottom, 420);

  deck = MakeDeck();
  ASSERT_TRUE(deck->Start());
  deck->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(deck.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return deck->geometry() == placed; }, kWaitMs)) << deck->geometry().x();
}

}  // namespace
