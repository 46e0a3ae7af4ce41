#include "KzmbDiag/Core/KzmbConfigDoc.h"

namespace lx::kzmbdiag {

namespace {
constexpr int kNoReply = 4;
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

}  // namespace lx::kzmbdiag
