// The COM classes of the Ethernet router plug-ins over a device class derived from
// RtrProtocolLxep: the TCP class (with the change list) and the compact-router class over UDP
// (without it). Both answer GoStandby with the device's standby request.
#pragma once

#include <string>

#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "RtrProtocolFramework/ILxRtrProtocolGetChangesImpl.h"

namespace lx::lxepprotocol {

template <class Base>
class CLxepProtocolImpl : public Base {
 public:
  HRESULT GoStandby(LxStatus* peStatus) override {
    return this->Locked({"GoStandby"}, peStatus, [&] { return this->Device().GoStandby(); });
  }

 protected:
  explicit CLxepProtocolImpl(std::string componentName) : Base(std::move(componentName)) {}
};

// The TCP class: also the change list of a level.
template <class Device, class Marker>
using CLxepTcpProtocolImpl = CLxepProtocolImpl<ILxRtrProtocolGetChangesImpl<Device, Marker>>;

// The compact router: UDP, no change list.
template <class Device, class Marker>
class CLxepUdpProtocolImpl : public CLxepProtocolImpl<ILxRtrProtocolExImpl<Device, Marker>> {
 protected:
  explicit CLxepUdpProtocolImpl(std::string componentName)
      : CLxepProtocolImpl<ILxRtrProtocolExImpl<Device, Marker>>(std::move(componentName)) {
    this->Device().UseUdp();
  }
};

}  // namespace lx::lxepprotocol
