// The panel-object base: the reply port it keeps, GPI inputs, version replies and button
// presses passed to the model, and the model registry.
#include <gtest/gtest.h>

#include "PanelModels.h"
#include "PanelObject.h"

namespace lx::panel {
namespace {

class PressPanel final : public CLx470xPanel {
 public:
  std::vector<std::uint8_t> presses;

 protected:
  void PassBtnPress(std::uint8_t button) override { presses.push_back(button); }
};

PanelMsgPtr Received(std::uint16_t code, std::vector<std::uint8_t> payload, std::uint16_t port = 5000) {
  return MakePanelMsg(code, 0x0100007F, port, std::move(payload));
}

TEST(PanelObjectTest, GpiInputsCountFromOneAndLevelZeroIsActive) {
  PressPanel panel;
  panel.DeliverMessage(*Received(317, {0x02, 0x00, 0x00, 0x03, 0x01}));
  EXPECT_TRUE(panel.InputActive(1));
  EXPECT_FALSE(panel.InputActive(4));
  // A count beyond the pairs sent reads only the pairs there; input numbers past 8 change nothing.
  panel.DeliverMessage(*Received(317, {0x09, 0x03, 0x00, 0x20}));
  EXPECT_TRUE(panel.InputActive(4));
}

TEST(PanelObjectTest, VersionReplyGivesBootAndApplicationVersions) {
  PressPanel panel;
  EXPECT_TRUE(panel.GetVersionInfo().empty());
  panel.DeliverMessage(*Received(308, {2, 0, 0, 0x47, 0x02, 0x01, 0x23, 0x45, 0, 1, 0x12, 0x34, 0x02, 0x00, 0x99}));
  const std::vector<LxVersionInfo> versions = panel.GetVersionInfo();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].tbsPartNumber, "4702");
  EXPECT_EQ(versions[0].tbsPartRevision, "1.23.45");
  EXPECT_EQ(versions[1].tbsPartNumber, "1234");
  EXPECT_EQ(versions[1].tbsPartRevision, "2.0.99");
}

TEST(PanelObjectTest, PressesReachTheModelAndTheReplyPortIsKept) {
  PressPanel panel;
  panel.DeliverMessage(*Received(304, {17}, 814));
  panel.DeliverMessage(*Received(304, {}));  // no button: nothing to pass on
  EXPECT_EQ(panel.presses, std::vector<std::uint8_t>{17});
  EXPECT_EQ(panel.ReplyPort(), 5000);
  panel.DeliverMessage(*Received(260, {}, 814));
  EXPECT_EQ(panel.ReplyPort(), 813);
}

TEST(PanelModelsTest, TypeBytesNameTheirModels) {
  EXPECT_EQ(ModelTagForTypeCode(6), "4702");
  EXPECT_EQ(ModelTagForTypeCode(9), "4702");
  EXPECT_EQ(ModelTagForTypeCode(11), "4760");
  EXPECT_EQ(ModelTagForTypeCode(20), "TB16");
  EXPECT_EQ(ModelTagForTypeCode(4), "");
  EXPECT_EQ(ModelTagForTypeCode(28), "");
  EXPECT_EQ(PanelModelForTag("4705"), 9);
  EXPECT_EQ(PanelModelForTag("TB32"), 16);
  EXPECT_EQ(PanelModelForTag(""), 0);

  PanelModelRegistry registry;
  registry.Register("4702", [] { return std::make_unique<PressPanel>(); });
  EXPECT_TRUE(registry.Create("4702"));
  EXPECT_FALSE(registry.Create("4703"));
}

}  // namespace
}  // namespace lx::panel
