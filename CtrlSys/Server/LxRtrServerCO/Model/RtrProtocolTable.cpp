/*
 * Maps a router protocol number to the COM class of its plug-in and creates that plug-in, with one
 * table, filled from RtrProtocolTable.def on first use, behind every lookup.
 */
#include "RtrProtocolTable.h"

#include <map>

#include "Platform/Com/Activation.h"

namespace {

const std::map<std::int32_t, CLSID>& ProtocolTable() {
  static const std::map<std::int32_t, CLSID> table = {
#define LX_RTR_PROTOCOL(protocol, cls) {protocol, CLSID_##cls},
#include "RtrProtocolTable.def"
  };
  return table;
}

}  // namespace

bool GetProtocolClassID(std::int32_t protocol, CLSID& clsid) {
  const auto it = ProtocolTable().find(protocol);
  if (it == ProtocolTable().end()) return false;
  clsid = it->second;
  return true;
}

bool IsValidProtocol(std::int32_t protocol) {
  CLSID clsid{};
  return GetProtocolClassID(protocol, clsid);
}

HRESULT CreateProtocolObject(std::int32_t protocol, ComPtr<ILxRtrProtocol4Itf>& object) {
  // Emptied first, so callers must test the object as well as the HRESULT.
  object = nullptr;
  CLSID clsid{};
  if (!GetProtocolClassID(protocol, clsid)) return S_OK;
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<ILxRtrProtocol4Itf>(), object.PutVoid());
}
