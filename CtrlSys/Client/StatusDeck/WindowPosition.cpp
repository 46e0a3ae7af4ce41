/*
 * Stores a window's four edges as unsigned registry values below one key of the current user and
 * reads them back as signed numbers.
 */
#include "WindowPosition.h"

#include "Platform/Registry/RegistryKey.h"

namespace lx::statusdeck {

namespace {

constexpr const char* kCompanyKey = "SOFTWARE\\Quorvex";

// A left edge of -8 is stored as 4294967288 and comes back as -8.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

std::optional<WindowRect> ReadWindowPosition(const std::string& subkey) {
  const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, kCompanyKey).OpenSubKey(subkey);
  const std::optional<std::uint32_t> left = key ? key.ReadDword("WindowPos_L") : std::nullopt;
  // The left edge decides whether a position was saved; a missing other edge reads as 0.
  if (!left) return std::nullopt;
  return WindowRect{Signed(*left), Signed(key.ReadDword("WindowPos_R").value_or(0)),
                    Signed(key.ReadDword("WindowPos_T").value_or(0)), Signed(key.ReadDword("WindowPos_B").value_or(0))};
}

void WriteWindowPosition(const std::string& subkey, const WindowRect& rect) {
  const RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, kCompanyKey).CreateSubKey(subkey);
  // Without the key the position is silently not saved.
  if (!key) return;
  key.WriteDword("WindowPos_L", static_cast<std::uint32_t>(rect.left));
  key.WriteDword("WindowPos_R", static_cast<std::uint32_t>(rect.right));
  key.WriteDword("WindowPos_T", static_cast<std::uint32_t>(rect.top));
  key.WriteDword("WindowPos_B", static_cast<std::uint32_t>(rect.bottom));
}

}  // namespace lx::statusdeck
