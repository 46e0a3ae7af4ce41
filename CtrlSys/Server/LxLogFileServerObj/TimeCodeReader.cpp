#include "Server/LxLogFileServerObj/TimeCodeReader.h"

#include <array>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/AtomicFile.h"

namespace lx::logserver {

namespace {

// Sent in this order once the reader has answered the handshake.
constexpr std::array<const char*, 4> kStartCommands{"RF>1", "RU>0", "RS>1", "RM>1"};
constexpr const char* kStopCommand = "RM>0";
// Only what has already arrived is thrown away: a reader that streams its lines would keep a
// discard that waits for a quiet moment going for ever.
constexpr std::uint32_t kDiscardMs = 0;
constexpr std::chrono::milliseconds kStopCommandPause{10};

std::uint32_t Ms(std::chrono::milliseconds d) { return static_cast<std::uint32_t>(d.count()); }

bool IsHandshakeAnswer(std::uint8_t byte) { return byte == 'N' || byte == 'O'; }

}  // namespace

CTimeCodeReader::CTimeCodeReader(Report report, std::string stampFile, TimeCodeTimings timings)
    : m_report(std::move(report)), m_stampFile(std::move(stampFile)), m_timings(timings) {
  WriteStamp("");
  m_thread.Start([this](lx::Event& stop) { Run(stop); });
}

CTimeCodeReader::~CTimeCodeReader() {
  m_thread.Stop();
  CloseReader();
  WriteStamp("");
}

void CTimeCodeReader::Run(lx::Event& stop) {
  CTimeCodeSignal signal;
  bool firstAttempt = true;
  while (!stop.IsSet()) {
    if (!m_connected) {
      if (!firstAttempt && stop.Wait(Ms(m_timings.retry))) return;
      firstAttempt = false;
      OpenReader(stop);
      if (!m_connected) m_port.Close();
      continue;
    }
    CTimeCodeLineAssembler line;
    switch (ReadLine(stop, line)) {
      case LineEnd::kStopped:
        return;
      case LineEnd::kSilence:
        Apply(signal.OnSilence());
        break;
      case LineEnd::kLine:
        Apply(signal.OnLine(line.Line(), false));
        break;
      case LineEnd::kOverlong:
        Apply(signal.OnLine(line.Line(), true));
        break;
    }
  }
}

bool CTimeCodeReader::OpenReader(lx::Event& stop) {
  m_connected = false;
  const int port = static_cast<int>(ReadCtrlSysConfigDword(kReaderPortSetting));
  if (port == 0) return false;
  if (!m_port.Open(port, kBaud)) return true;
  if (stop.Wait(Ms(m_timings.settle))) return true;
  m_port.DiscardInput(kDiscardMs);
  const std::uint8_t lineEnd = CTimeCodeLineAssembler::kLineEnd;
  std::uint8_t answer = 0;
  if (!m_port.Send(&lineEnd, 1) || !ReadByte(answer) || !IsHandshakeAnswer(answer)) return true;
  m_connected = true;
  m_port.DiscardInput(kDiscardMs);
  for (const char* command : kStartCommands) {
    SendCommand(command);
    ReadByte(answer);  // an acknowledgement whose value tells nothing
    m_port.DiscardInput(kDiscardMs);
  }
  return true;
}

void CTimeCodeReader::CloseReader() {
  if (m_port.IsOpen()) {
    SendCommand(kStopCommand);
    std::this_thread::sleep_for(kStopCommandPause);  // lets the command leave before the close
  }
  m_connected = false;
  m_port.Close();
}

bool CTimeCodeReader::SendCommand(const char* command) {
  std::string bytes = command;
  bytes += static_cast<char>(CTimeCodeLineAssembler::kLineEnd);
  return m_port.Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool CTimeCodeReader::ReadByte(std::uint8_t& byte) {
  std::size_t received = 0;
  return m_port.ReceiveWithTimeout(&byte, 1, received, Ms(m_timings.answer), false) && received == 1;
}

CTimeCodeReader::LineEnd CTimeCodeReader::ReadLine(lx::Event& stop, CTimeCodeLineAssembler& line) {
  int emptyReads = 0;
  while (!stop.IsSet()) {
    std::uint8_t byte = 0;
    if (!ReadByte(byte)) {
      if (++emptyReads > m_timings.emptyReadsBorne) return LineEnd::kSilence;
      continue;
    }
    switch (line.Add(byte)) {
      case CTimeCodeLineAssembler::Fed::kLine:
        return LineEnd::kLine;
      case CTimeCodeLineAssembler::Fed::kOverlong:
        return LineEnd::kOverlong;
      case CTimeCodeLineAssembler::Fed::kMore:
        break;
    }
  }
  return LineEnd::kStopped;
}

void CTimeCodeReader::Apply(const TimeCodeVerdict& verdict) {
  if (verdict.closeReader) CloseReader();
  WriteStamp(verdict.stamp);
  for (const auto& [level, text] : verdict.reports) m_report(level, text);
}

// Replaced whole, by rename: a component reading the file meanwhile sees the old time code or
// the new one, never half of one. A failure is not reported; the next line tries again.
void CTimeCodeReader::WriteStamp(const std::string& content) {
  lx::ReplaceFileContent(m_stampFile, content, lx::Durability::kVolatile);
}

}  // namespace lx::logserver
