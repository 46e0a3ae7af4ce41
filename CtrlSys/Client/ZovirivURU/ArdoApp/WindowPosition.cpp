#include "WindowPosition.h"

#include "Platform/Registry/RegistryKey.h"

namespace lx::ardo {

namespace {

constexpr const char* kVendorKey = "SOFTWARE\\Quorvex";

}  // namespace

void SaveWindowPosition(const std::string& model, const QRect& frame) {
  const RegistryKey vendor = RegistryKey::Create(HKEY_CURRENT_USER, kVendorKey, KEY_READ | KEY_WRITE);
  const RegistryKey key = vendor ? vendor.CreateSubKey(model, KEY_READ | KEY_WRITE) : RegistryKey();
  if (!key) return;
  key.WriteDword("WindowPos_L", static_cast<std::uint32_t>(frame.left()));
  key.WriteDword("WindowPos_R", static_cast<std::uint32_t>(frame.right()));
  key.WriteDword("WindowPos_T", static_cast<std::uint32_t>(frame.top()));
  key.WriteDword("WindowPos_B", static_cast<std::uint32_t>(frame.bottom()));
}

std::optional<QPoint> SavedWindowPosition(const std::string& model) {
  const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, std::string(kVendorKey) + "\\" + model, KEY_READ);
  if (!key) return std::nullopt;
  const std::optional<std::uint32_t> left = key.ReadDword("WindowPos_L");
  if (!left) return std::nullopt;
  const auto edge = [&key](const char* name) { return static_cast<std::int32_t>(key.ReadDword(name).value_or(0)); };
  const std::int32_t l = static_cast<std::int32_t>(*left), r = edge("WindowPos_R"), t = edge("WindowPos_T"),
                     b = edge("WindowPos_B");
  if (r - l + 1 == 0 || b - t + 1 == 0) return std::nullopt;
  return QPoint(l, t);
}

}  // namespace lx::ardo
