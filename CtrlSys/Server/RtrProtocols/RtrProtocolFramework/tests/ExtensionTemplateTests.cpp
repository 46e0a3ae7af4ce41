// The extension templates over scripted devices: what reaches the caller for each device answer.
#include <gtest/gtest.h>

#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/ILxRtrProtocolXPTChangeImpl.h"

namespace {

// What every device class supplies, answered plainly.
template <class Base>
class PlainDevice : public Base {
 public:
  // The number is ignored; the answer is whatever SetInitString returns for the text.
  LxStatus Initialize(std::int32_t, const std::string& initString) { return this->SetInitString(initString); }
  LxStatus SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return sLxSuccess;
  }
  bool IsCommChannelAvailable() override { return true; }
  LxStatus OpenCommChannel(bool) override { return sLxSuccess; }
  LxStatus CloseCommChannel() override { return sLxSuccess; }
};

// Copies `levels` out whatever `status` says, so a test can pair a failure with data and see
// whether the template holds the data back.
class MultiLvlDevice : public PlainDevice<CRtrProtocolMultiLvlBase> {
 public:
  LxStatus GetMultiLevelOutputXPT(std::int32_t, std::vector<LxLvlNumAndPortNum>& out) override {
    out = levels;
    return status;
  }
  std::vector<LxLvlNumAndPortNum> levels;
  LxStatus status = sLxSuccess;
};

// The two lists are set independently, so a test can break the rule that they match by position.
// They are not forgotten after a call either, so a later step builds on what an earlier one set.
class XPTChangeDevice : public PlainDevice<CRtrProtocolXPTChangeBase> {
 public:
  LxStatus GetXPTChanges(std::vector<std::int32_t>& o, std::vector<LxLvlNumAndPortNum>& l) override {
    o = outputs;
    l = levels;
    return status;
  }
  std::vector<std::int32_t> outputs;
  std::vector<LxLvlNumAndPortNum> levels;
  LxStatus status = sLxSuccess;
};

// Keeps the take record the template built and reports both of its ports as changed, the second
// port first.
class MCDevice : public PlainDevice<CRtrProtocolExBase> {
 public:
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) override {
    return sLxSuccess;
  }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord& take,
                                    std::vector<LxOutputXPT>& changed) override {
    lastTake = take;
    changed = {{take.secondPort, sLxMCPortSlavePointToPoint}, {take.firstPort, sLxMCPortMasterPointToPoint}};
    return sLxSuccess;
  }
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr&) override { return sLxSuccess; }
  MCTakeRecord lastTake;
};

// The tests make this and the two classes below with MakeComObject, and reach the scripted device
// behind the template through Device().
class MultiLvlObject : public ILxRtrProtocolMultiLvlImpl<MultiLvlDevice> {
 public:
  MultiLvlObject() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolFrameworkTests") {}
};
class XPTChangeObject : public ILxRtrProtocolXPTChangeImpl<XPTChangeDevice> {
 public:
  XPTChangeObject() : ILxRtrProtocolXPTChangeImpl("LxRtrProtocolFrameworkTests") {}
};
class MCObject : public ILxRtrProtocolExImpl<MCDevice> {
 public:
  MCObject() : ILxRtrProtocolExImpl("LxRtrProtocolFrameworkTests") {}
};

TEST(MultiLvlTemplate, HandsOverTheLevelsOnlyWhenTheDeviceAnswersSome) {
  auto object = MakeComObject<MultiLvlObject>();
  const std::vector<LxLvlNumAndPortNum> preset{{-1, -1}};
  // The count and the array start with values the device is not going to answer, which separates
  // "written as 0" from "not written". An empty success writes the count but leaves the array
  // alone.
  std::int32_t count = -7;
  std::vector<LxLvlNumAndPortNum> levels = preset;
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(object->GetMultiLevelOutputXPT(3, &count, &levels, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(levels, preset) << "no level: the array is not written";

  // A failure leaves the count alone as well, unlike the empty success above. The level {1, 4} is
  // there to show that it is held back. The HRESULT stays S_OK, as the device's answer travels in
  // the status.
  object->Device().status = sLxRouterOffline;
  object->Device().levels = {{1, 4}};
  count = -7;
  EXPECT_EQ(object->GetMultiLevelOutputXPT(3, &count, &levels, &status), S_OK);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(levels, preset);

  object->Device().status = sLxSuccess;
  // The array still holds its preset element here, so the comparison below also shows that the
  // levels replace the content and are not appended.
  object->Device().levels = {{1, 4}, {2, 9}};
  EXPECT_EQ(object->GetMultiLevelOutputXPT(3, &count, &levels, &status), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(levels, (std::vector<LxLvlNumAndPortNum>{{1, 4}, {2, 9}}));
}

TEST(XPTChangeTemplate, HandsOverMatchingListsAndRefusesListsOfDifferentLengths) {
  auto object = MakeComObject<XPTChangeObject>();
  std::int32_t count = -7;
  std::vector<std::int32_t> outputs{-1};
  std::vector<LxLvlNumAndPortNum> levels{{-1, -1}};
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(object->GetXPTChanges(&count, &outputs, &levels, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(outputs, std::vector<std::int32_t>{-1}) << "no change: the arrays are not written";

  // Two outputs and one level cannot be paired by position. The device reports success, yet the
  // template answers sLxUnknownSWError and the count keeps its -7.
  object->Device().outputs = {5, 6};
  object->Device().levels = {{1, 2}};
  count = -7;
  EXPECT_EQ(object->GetXPTChanges(&count, &outputs, &levels, &status), S_OK);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_EQ(count, -7);

  // The outputs 5 and 6 are still set, so the second level makes the lengths equal and the same
  // call now goes through.
  object->Device().levels = {{1, 2}, {1, 3}};
  EXPECT_EQ(object->GetXPTChanges(&count, &outputs, &levels, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(outputs, (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(levels, (std::vector<LxLvlNumAndPortNum>{{1, 2}, {1, 3}}));
}

TEST(ExTemplate, TheMachineControlFlagOrdersThePortsAndSetsBroadcast) {
  struct Case {
    std::int32_t flag;
    MCTakeRecord take;  // for input 4, output 8
  };
  // Flag 0 puts the output first, so input 4 and output 8 give the ports 8 and 4. The flags 1, 2
  // and 3 put the input first. Broadcast is set for 2 alone and not for 3, so the flag is compared
  // as a value and not read as bits.
  const Case cases[] = {{0, {8, 4, 0}}, {1, {4, 8, 0}}, {2, {4, 8, 1}}, {3, {4, 8, 0}}};
  auto object = MakeComObject<MCObject>();
  for (const Case& c : cases) {
    std::int32_t count = -1;
    std::vector<LxOutputXPT> ports;
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(object->SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 1, 4, 8, c.flag, &count, &ports, &status), S_OK);
    const MCTakeRecord& got = object->Device().lastTake;
    EXPECT_EQ(got.firstPort, c.take.firstPort) << c.flag;
    EXPECT_EQ(got.secondPort, c.take.secondPort) << c.flag;
    EXPECT_EQ(got.broadcast, c.take.broadcast) << c.flag;
    // Both ports come back because MCDevice reports two changes for each take, whichever way the
    // flag ordered them.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ports.size(), 2u);
  }
}

TEST(Templates, AnswerTheirOwnInterfacesAndNotTheOthers) {
  auto multi = MakeComObject<MultiLvlObject>();
  // The questions go through IUnknown, as a client would ask them. The component interface is
  // answered beside the one of the protocol, while the extension, which belongs to another
  // template, is refused.
  ComPtr<IUnknown> unknown(multi->GetUnknown());
  ComPtr<ILxRtrProtocolMultiLvlItf> multiItf;
  ComPtr<ILxRtrProtocolEx3Itf> ex;
  ComPtr<ILxComponent3Itf> component;
  EXPECT_EQ(unknown.As(multiItf), S_OK);
  EXPECT_EQ(unknown.As(component), S_OK);
  EXPECT_EQ(unknown.As(ex), E_NOINTERFACE) << "a multi-level plug-in does not offer the extension";
}

}  // namespace
