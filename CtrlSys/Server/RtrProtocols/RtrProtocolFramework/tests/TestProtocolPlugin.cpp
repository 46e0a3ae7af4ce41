// A plug-in module built like every protocol plug-in, over the smallest device class.
#include "TestProtocolPlugin.h"

#include <stdexcept>

#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class RtrProtocolTestDevice : public CRtrProtocolExBase {
 public:
  // SetInitString runs before the string is judged, so a refused "bad" has been handed to it as
  // well.
  LxStatus Initialize(std::int32_t, const std::string& initString) {
    SetInitString(initString);
    return initString == test_device::kBadInitString ? sLxInvalidArgument : sLxSuccess;
  }
  bool IsCommChannelAvailable() override { return true; }
  LxStatus OpenCommChannel(bool) override { return sLxSuccess; }
  LxStatus CloseCommChannel() override { return sLxSuccess; }
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) override {
    // Thrown instead of returned as a status, so the call leaves through whatever called it, with
    // kChopThrows as the text to recognise it by.
    throw std::runtime_error(test_device::kChopThrows);
  }
  // Success with the list of changes left as the caller passed it: no crosspoint is reported as
  // changed.
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord&,
                                    std::vector<LxOutputXPT>&) override {
    return sLxSuccess;
  }
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr& info) override {
    // Only the router type is written; the other fields keep what the caller put there.
    info.lRtrType = test_device::kRtrType;
    return sLxSuccess;
  }
};

class CLxRtrProtocolTestImpl : public ILxRtrProtocolExImpl<RtrProtocolTestDevice> {
 public:
  CLxRtrProtocolTestImpl() : ILxRtrProtocolExImpl("LxRtrProtocolTestPlugin") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolTestImplClass, &lx::CreateComInstance<CLxRtrProtocolTestImpl>})
