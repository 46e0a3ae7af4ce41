// The plug-in of the system's own serial routers: the standard class (with block reads, chop,
// lock/protect and the KM4471 machine-control ports) and the Public class.
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolLxSerialStdCO/RtrProtocolLxsp.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Both classes below hand this name to their base.
constexpr char kComponent[] = "LxRtrProtocolLxSerialStdCO";

class CLxRtrProtocolLxSerialStdImpl
    : public ILxRtrProtocolExImpl<RtrProtocolLxsp, ILxRtrProtocolLxSerialStdItf,
                                  ILxRtrProtocolKM4471MCItf> {
 public:
  CLxRtrProtocolLxSerialStdImpl() : ILxRtrProtocolExImpl(kComponent) {}

  HRESULT KM4471SetBroadcastXPT(std::int32_t lUserID, std::int32_t lLvlNum, std::int32_t lInput,
                                std::int32_t lOutput, LxStatus* peStatus) override {
    return Locked({"KM4471SetBroadcastXPT"}, peStatus, [&] {
      return Device().KM4471SetBroadcastXPT(lUserID, lLvlNum, lInput, lOutput);
    });
  }

  HRESULT KM4471GetMCXPTs(std::int32_t lLvlNum, std::int32_t lStartPort, std::int32_t lNumPorts,
                          std::vector<LxKM4471MCXPT>* poMCXPTs, LxStatus* peStatus) override {
    // The null check comes before Locked, so a missing array is answered without reaching the
    // device.
    if (poMCXPTs == nullptr) return E_POINTER;
    return Locked({"KM4471GetMCXPTs"}, peStatus, [&] {
      // Bounded before the caller's array is sized for it.
      if (!lx::rtrprotocol::IsBlockCountValid(lNumPorts)) return sLxInvalidArgument;
      // A refused count returns before this point and leaves the caller's array as it was;
      // otherwise the device fills the array in place.
      return Device().KM4471GetMCXPTs(lLvlNum, lStartPort,
                                      lx::rtrprotocol::CallerBlock(*poMCXPTs, lNumPorts));
    });
  }

  HRESULT KM4471GetReverseSrcDstFlagFromRtr(std::int32_t lLvlNum, LxBoolean* peReverseSrcDst,
                                            LxStatus* peStatus) override {
    if (peReverseSrcDst == nullptr) return E_POINTER;
    return Locked({"KM4471GetReverseSrcDstFlagFromRtr"}, peStatus, [&] {
      // Starts false and is stored whatever the status is, so a query that fails without setting
      // it gives lxbFalse. Only the status tells that from a router that really answers "not
      // reversed".
      bool reversed = false;
      const LxStatus status = Device().KM4471GetReverseSrcDstFlag(lLvlNum, reversed);
      *peReverseSrcDst = lx::rtrprotocol::ToLxBoolean(reversed);
      return status;
    });
  }
};

// Built on the plain base instead of the extended one, and without the KM4471 interface.
class CLxRtrProtocolLxSerialPublicImpl
    : public ILxRtrProtocolImpl<RtrProtocolLxspPublic, ILxRtrProtocolLxSerialPublicItf> {
 public:
  CLxRtrProtocolLxSerialPublicImpl() : ILxRtrProtocolImpl(kComponent) {}
};

}  // namespace

// Each pair ties a class entry to the function that creates its object, so a further class in this
// plug-in needs a pair of its own.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolLxSerialStdImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolLxSerialStdImpl>},
                       {&kLxRtrProtocolLxSerialPublicImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolLxSerialPublicImpl>})
