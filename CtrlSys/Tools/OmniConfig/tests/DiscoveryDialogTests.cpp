// The discovery dialog against real responders on loopback, driven through its widgets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QHeaderView>
#include <QTest>

#include <filesystem>
#include <memory>

#include "OmniConfig/App/DiscoveryDialog.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Utilities/MdiWindows/testutils/CutTexts.h"

namespace {

using namespace lx::omniconfig;
using namespace std::chrono_literals;
using lx::discovery::DiscoveryAnswer;
using lx::discovery::DiscoveryEndpoint;

constexpr std::uint32_t kLoopback = 0x7F000001;

// A responder on a port of its own (49999 may be the host agent's), answering `type`.
struct Responder {
  explicit Responder(std::uint32_t type) {
    for (std::uint16_t p = 40000 + static_cast<std::uint16_t>(getpid() % 4000); !port; ++p) {
      auto candidate = std::make_unique<DiscoveryEndpoint>();
      if (!candidate->StartResponder(p)) continue;
      candidate->SetOwnDeviceType(type);
      endpoint = std::move(candidate);
      port = p;
    }
  }
  std::unique_ptr<DiscoveryEndpoint> endpoint;
  std::uint16_t port = 0;
};

std::vector<QString> Column(QTableWidget& list, int column) {
  std::vector<QString> texts;
  for (int row = 0; row < list.rowCount(); ++row) texts.push_back(list.item(row, column)->text());
  return texts;
}

void ClickHeading(QTableWidget& list, int column) {
  QHeaderView* header = list.horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

TEST(DiscoveryDialogWithResponders, SearchesAtOnceListsByAddressAndSortsByHeadings) {
  Responder router(0x10000081), controller(144);
  DiscoveryEndpoint querier;
  ASSERT_TRUE(querier.StartQuerier());
  bool answering = true;
  const DiscoverySearch search = [&] {
    std::vector<DiscoveryAnswer> answers;
    if (!answering) return answers;
    for (std::uint16_t port : {router.port, controller.port}) {
      for (const DiscoveryAnswer& a : querier.Query(kLoopback, 200ms, port)) answers.push_back(a);
    }
    return answers;
  };
  RecordingSink sink;
  DiscoveryDialog dialog(sink, search, {}, true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTableWidget& list = dialog.List();
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_EQ(Column(list, 0), (std::vector<QString>{"127.0.0.1", "127.0.0.1"}));
  EXPECT_EQ(Column(list, 2), (std::vector<QString>{"QV2424-SD", "LX4000 Primary"}));

  ClickHeading(list, 1);  // ascending, then descending
  EXPECT_EQ(Column(list, 1), (std::vector<QString>{"0x00000090", "0x10000081"}));
  ClickHeading(list, 1);
  EXPECT_EQ(Column(list, 1), (std::vector<QString>{"0x10000081", "0x00000090"}));
  ClickHeading(list, 2);  // the next click is ascending again
  EXPECT_EQ(Column(list, 2), (std::vector<QString>{"LX4000 Primary", "QV2424-SD"}));
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog.grab().save(QString(LX_SCREENSHOT_DIR) + "/discovery-dialog.png"));

  // Nobody answers: the message, and the list keeps what the last search found.
  answering = false;
  QTest::mouseClick(&dialog.SearchButton(), Qt::LeftButton);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "No devices found");
  EXPECT_EQ(list.rowCount(), 2);
  EXPECT_TRUE(dialog.SearchButton().isEnabled());
}

// The widest address, device ID and model name a search can list are shown whole at the
// dialog's own size.
TEST(DiscoveryDialogLayout, TheWidestEntriesAreShownWhole) {
  const DiscoverySearch search = [] {
    return std::vector<DiscoveryAnswer>{{0xC0A8DEDE, 0, 0x20000001}, {0xDEDEDEDE, 0, 0x100010F3}};
  };
  RecordingSink sink;
  DiscoveryDialog dialog(sink, search, {}, true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(dialog.List().rowCount(), 2);
  EXPECT_EQ(lx::testing::CutTexts(dialog), std::vector<std::string>{});
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog.grab().save(QString(LX_SCREENSHOT_DIR) + "/discovery-widest-entries.png"));
}

TEST(DiscoveryDialogWithResponders, AFilterKeepsOnlyItsDeviceIds) {
  Responder router(0x10000081);
  DiscoveryEndpoint querier;
  ASSERT_TRUE(querier.StartQuerier());
  RecordingSink sink;
  DiscoveryDialog dialog(sink, [&] { return querier.Query(kLoopback, 200ms, router.port); },
                         {144, 145}, true);
  EXPECT_EQ(dialog.List().rowCount(), 0);
  EXPECT_TRUE(sink.messages.empty());  // a device answered, it is only not listed
}

}  // namespace
