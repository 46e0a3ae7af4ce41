// The module tool's document: one module reached over one serial line (LXSP) at the fixed
// module address, with no Ethernet transport at all. Every operation answers true only when
// the module answered; a failed exchange is shown through the message sink with the tool's
// name as caption (no reply shows nothing).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OmniConfig/Core/CardSerialLink.h"
#include "OmniConfig/Core/SerialImageTransfer.h"
#include "OmniConfig/Core/CommResults.h"
#include "Utilities/Core/VersionListEntry.h"

namespace lx::kzmbdiag {

inline constexpr const char* kToolTitle = "KzmbDiag";
inline constexpr std::uint32_t kModuleBaud = 115200;
inline constexpr const char* kSetupKey = "SOFTWARE\\QUORVEX\\KZMB\\KzmbDiag\\SETUP";

// The settings of one of the module's network ports; port 0 is its 10/100BaseT port.
struct ModuleNetworkSettings {
  std::uint8_t port = 0;
  std::uint8_t state = 0;
  std::array<std::uint8_t, 4> address{};  // most significant byte first
  std::array<std::uint8_t, 4> mask{};
  bool operator==(const ModuleNetworkSettings&) const = default;
};

class KzmbConfigDoc {
 public:
  explicit KzmbConfigDoc(lx::omniconfig::IMessageSink& sink) : m_sink(sink) {}

  // Opens the module's line (a COM port's device or a pseudo-terminal) at 115200 baud.
  bool OpenSerial(const std::string& path);
  void CloseSerial() { m_serial.Close(); }
  bool IsOpen() const { return m_serial.IsOpen(); }
  // The line's traffic log: false when the file cannot be opened, which leaves the log off.
  bool StartLog(const std::string& path) { return m_serial.OpenLog(path); }
  void StopLog() { m_serial.CloseLog(); }
  bool IsLogging() const { return m_serial.IsLogging(); }
  // Reads `count` 32-bit words from `start` and appends them to `values`; nothing is
  // appended when the read fails.
  bool ReadMemory(std::uint32_t start, std::size_t count, std::vector<std::uint32_t>& values,
                  std::uint32_t timeoutMs);
  bool WriteMemory(std::uint32_t start, std::span<const std::uint32_t> values,
                   std::uint32_t timeoutMs);
  // Appends the module's software entries (long form, else short form, then the component
  // list for what the first read did not name).
  bool ReadSoftwareVersions(std::vector<CVersionListEntry>& entries);
  // Appends the module's network records.
  bool ReadNetworkSettings(std::vector<ModuleNetworkSettings>& settings, std::uint32_t timeoutMs);
  bool WriteNetworkSettings(std::span<const ModuleNetworkSettings> settings,
                            std::uint32_t timeoutMs);
  // Asks `question`; on yes resets the module's processor. Only reset type 0 (the processor)
  // can be sent over the serial line; any other type is refused with a message.
  void SoftReset(const std::string& question, int resetType);

  // Erases one of the module's memories (board command code and argument).
  bool Erase(std::uint8_t code, std::uint8_t argument, std::uint32_t timeoutMs);
  // Where the flash download sends its images: the module's line and address.
  lx::omniconfig::SerialImageTarget ImageTarget(std::uint32_t exitTimeoutMs);

  // The software-descriptions switch, kept for the user under kSetupKey as the DWORD
  // ViewSWDescription (non-zero is on, missing is off). When the key cannot be opened the last
  // value known to this run stands.
  bool GetViewSWDescription();
  void SetViewSWDescription(bool on);
  // An argument holding "desc" in any case (as /desc) turns the switch on, also for later runs.
  void ApplyCommandLine(const std::vector<std::string>& arguments);

  lx::omniconfig::IMessageSink& Messages() { return m_sink; }

 private:
  bool Report(int status);

  lx::omniconfig::IMessageSink& m_sink;
  lx::omniconfig::CardSerialLink m_serial;
  bool m_viewSWDescription = false;
};

}  // namespace lx::kzmbdiag
