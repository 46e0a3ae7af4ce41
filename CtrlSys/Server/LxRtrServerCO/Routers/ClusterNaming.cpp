/*
 * Decides whether a RouterControl row belongs to this system or to a peer reached over IPv4. Read
 * takes one snapshot of the settings and adapter addresses, and CheckClusterRow then judges a
 * row's text against it without going back to the registry.
 */
#include "Server/LxRtrServerCO/Routers/ClusterNaming.h"

#include <algorithm>
#include <cctype>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/Ipv4Text.h"

ClusterNaming ClusterNaming::Read() {
  ClusterNaming naming;
  naming.systemName = ReadCtrlSysConfigString("SystemName");
  naming.enabled = ReadCtrlSysConfigDword("UsesClusterNaming") != 0 && !naming.systemName.empty();
  if (naming.enabled) {
    if (const auto adapters = lx::GetAdapterIpv4Addresses()) {
      for (const lx::AdapterIpv4Address& adapter : *adapters)
        naming.ownAddresses.push_back(lx::NetworkToHostOrder(adapter.address));
    }
  }
  return naming;
}

ClusterRow CheckClusterRow(const ClusterNaming& naming, const std::string& controlParams, std::string* address) {
  address->clear();
  if (!naming.enabled) return ClusterRow::kLocal;
  const std::size_t comma = controlParams.find(',');
  // Without a comma, substr(0, npos) takes the whole text: a bare own name is still local, while a
  // bare foreign name is unusable below.
  const std::string system = controlParams.substr(0, comma);
  if (system.empty() || system == naming.systemName) return ClusterRow::kLocal;
  if (comma == std::string::npos) return ClusterRow::kUnusable;
  const auto digit = std::find_if(controlParams.begin() + static_cast<std::ptrdiff_t>(comma) + 1, controlParams.end(),
                                  [](unsigned char c) { return std::isdigit(c) != 0; });
  const std::string text(digit, controlParams.end());
  const auto parsed = lx::ParseDottedIPv4(text);
  if (!parsed) return ClusterRow::kUnusable;
  if (std::find(naming.ownAddresses.begin(), naming.ownAddresses.end(), *parsed) != naming.ownAddresses.end())
    return ClusterRow::kOwnAddress;
  *address = text;
  return ClusterRow::kRemote;
}
