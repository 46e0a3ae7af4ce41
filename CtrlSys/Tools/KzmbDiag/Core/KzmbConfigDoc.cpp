#include "KzmbDiag/Core/KzmbConfigDoc.h"

#include <algorithm>
#include <cctype>

#include "Platform/Registry/RegistryKey.h"

namespace lx::kzmbdiag {

namespace {
constexpr int kNoReply = 4;

lx::lxsp::SettingsEntry EntryOf(const ModuleNetworkSettings& s) {
  lx::lxsp::SettingsEntry e{s.port, s.state, {}};
  std::copy(s.address.begin(), s.address.end(), e.bytes.begin());
  std::copy(s.mask.begin(), s.mask.end(), e.bytes.begin() + 4);
  return e;
}

ModuleNetworkSettings SettingsOf(const lx::lxsp::SettingsEntry& e) {
  ModuleNetworkSettings s{e.first, e.second, {}, {}};
  std::copy_n(e.bytes.begin(), 4, s.address.begin());
  std::copy_n(e.bytes.begin() + 4, 4, s.mask.begin());
  return s;
}
}  // namespace

bool KzmbConfigDoc::OpenSerial(const std::string& path) {
  return m_serial.OpenDevice(path, kModuleBaud);
}

bool KzmbConfigDoc::Report(int status) {
  if (status == 0) return true;
  if (status != kNoReply) {
    m_sink.Show(kToolTitle, lx::omniconfig::SerialStatusText(status),
                lx::omniconfig::MessageIcon::kExclamation);
  }
  return false;
}

bool KzmbConfigDoc::ReadMemory(std::uint32_t start, std::size_t count,
                               std::vector<std::uint32_t>& values, std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> read;
  if (!Report(m_serial.ReadMemoryWords(lx::omniconfig::kCardAddress, start, count, read,
                                       timeoutMs))) {
    return false;
  }
  values.insert(values.end(), read.begin(), read.end());
  return true;
}

bool KzmbConfigDoc::WriteMemory(std::uint32_t start, std::span<const std::uint32_t> values,
                                std::uint32_t timeoutMs) {
  return Report(
      m_serial.WriteMemoryWords(lx::omniconfig::kCardAddress, start, values, timeoutMs));
}

bool KzmbConfigDoc::ReadSoftwareVersions(std::vector<CVersionListEntry>& entries) {
  return Report(m_serial.ReadVersionList(lx::omniconfig::kCardAddress, entries));
}

bool KzmbConfigDoc::ReadNetworkSettings(std::vector<ModuleNetworkSettings>& settings,
                                        std::uint32_t timeoutMs) {
  std::vector<lx::lxsp::SettingsEntry> entries;
  if (!Report(m_serial.Read45Entries(lx::omniconfig::kCardAddress, entries, timeoutMs))) {
    return false;
  }
  std::ranges::transform(entries, std::back_inserter(settings), SettingsOf);
  return true;
}

bool KzmbConfigDoc::WriteNetworkSettings(std::span<const ModuleNetworkSettings> settings,
                                         std::uint32_t timeoutMs) {
  std::vector<lx::lxsp::SettingsEntry> entries;
  std::ranges::transform(settings, std::back_inserter(entries), EntryOf);
  return Report(m_serial.Write45Entries(lx::omniconfig::kCardAddress, entries, timeoutMs));
}

bool KzmbConfigDoc::Erase(std::uint8_t code, std::uint8_t argument, std::uint32_t timeoutMs) {
  constexpr int kCodeAndArgument = 2;
  return Report(
      m_serial.Set4F(lx::omniconfig::kCardAddress, kCodeAndArgument, code, argument, timeoutMs));
}

lx::omniconfig::SerialImageTarget KzmbConfigDoc::ImageTarget(std::uint32_t exitTimeoutMs) {
  return {m_serial, lx::omniconfig::kCardAddress, m_sink, kToolTitle, exitTimeoutMs};
}

bool KzmbConfigDoc::GetViewSWDescription() {
  if (const lx::RegistryKey key = lx::RegistryKey::Open(HKEY_CURRENT_USER, kSetupKey)) {
    m_viewSWDescription = key.ReadDword("ViewSWDescription").value_or(0) != 0;
  }
  return m_viewSWDescription;
}

void KzmbConfigDoc::SetViewSWDescription(bool on) {
  m_viewSWDescription = on;
  if (const lx::RegistryKey key = lx::RegistryKey::Create(HKEY_CURRENT_USER, kSetupKey)) {
    key.WriteDword("ViewSWDescription", on ? 1 : 0);
  }
}

void KzmbConfigDoc::ApplyCommandLine(const std::vector<std::string>& arguments) {
  for (std::string argument : arguments) {
    std::ranges::transform(argument, argument.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (argument.find("DESC") != std::string::npos) SetViewSWDescription(true);
  }
}

void KzmbConfigDoc::SoftReset(const std::string& question, int resetType) {
  using lx::omniconfig::MessageIcon;
  if (!m_sink.Ask(kToolTitle, question, MessageIcon::kExclamation)) return;
  if (resetType != 0) {
    m_sink.Show(kToolTitle, "Unable to perform soft reset via serial connection.",
                MessageIcon::kExclamation);
    return;
  }
  Report(m_serial.Command4E(lx::omniconfig::kCardAddress));
}

}  // namespace lx::kzmbdiag
