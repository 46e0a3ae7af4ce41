/*
 * Reads and writes a window's four edges as registry values below the company key. Both directions
 * cast between signed and unsigned, so negative coordinates survive. A key that cannot be opened
 * or created ends the work without an error.
 */
#include "WindowEdges.h"

#include "Platform/Registry/RegistryKey.h"

namespace lx::client {

namespace {

constexpr const char* kCompanyKey = "SOFTWARE\\Quorvex";

// A window left of the main screen has negative edges: 0xFFFFFF9C comes back as -100.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

std::optional<WindowEdges> ReadWindowEdges(const std::string& subkey) {
  const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, kCompanyKey, KEY_READ).OpenSubKey(subkey, KEY_READ);
  const std::optional<std::uint32_t> left = key ? key.ReadDword("WindowPos_L") : std::nullopt;
  // Covers a key that did not open as well as a missing left edge.
  if (!left) return std::nullopt;
  return WindowEdges{Signed(*left), Signed(key.ReadDword("WindowPos_R").value_or(0)),
                     Signed(key.ReadDword("WindowPos_T").value_or(0)), Signed(key.ReadDword("WindowPos_B").value_or(0))};
}

void WriteWindowEdges(const std::string& subkey, const WindowEdges& edges) {
  const RegistryKey company = RegistryKey::Create(HKEY_CURRENT_USER, kCompanyKey, KEY_READ | KEY_WRITE);
  // Without the company key this is an empty key, which the next line catches.
  const RegistryKey key = company ? company.CreateSubKey(subkey, KEY_READ | KEY_WRITE) : RegistryKey();
  if (!key) return;
  key.WriteDword("WindowPos_L", static_cast<std::uint32_t>(edges.left));
  key.WriteDword("WindowPos_R", static_cast<std::uint32_t>(edges.right));
  key.WriteDword("WindowPos_T", static_cast<std::uint32_t>(edges.top));
  key.WriteDword("WindowPos_B", static_cast<std::uint32_t>(edges.bottom));
}

}  // namespace lx::client
