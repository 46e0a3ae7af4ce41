/*
 * Opens the one configuration key anew for each read and keeps nothing between calls; the readers
 * of particular settings only supply a value name to the two general ones.
 */
#include "Platform/Registry/CtrlSysConfig.h"

#include "Platform/Registry/RegistryKey.h"

std::uint32_t ReadCtrlSysConfigDword(const std::string& name) {
  return lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ).ReadDword(name).value_or(0);
}

std::uint32_t ReadControllerNumber() { return ReadCtrlSysConfigDword("ControllerNumber"); }

std::uint32_t ReadPartnerControllerNumber() { return ReadCtrlSysConfigDword("PartnerControllerNumber"); }

std::string ReadControllerIP(std::uint32_t n) { return ReadCtrlSysConfigString("Controller" + std::to_string(n) + "IP"); }

std::string ReadCtrlSysConfigString(const std::string& name) {
  std::string text = lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ).ReadString(name).value_or("");
  // The limit counts characters: cut before the 261st UTF-8 lead byte.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls between characters: 260
    // two-byte letters keep all their 520 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kCtrlSysConfigStringMax) {
      text.resize(i);
      break;
    }
  }
  return text;
}
