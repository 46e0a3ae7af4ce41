// LxRouterEmulator [--port N] [--address A.B.C.D] [--ram0 DIR] [--product ID] [--card-type TYPE] [--protocol CODE] [--pty] [--locked] [--log FILE] LEVEL INSTART INEND OUTSTART OUTEND SIGNALTYPE [...]
// An LXEP router on TCP and UDP port 5194 (or N; 0 takes a free one) until SIGINT or SIGTERM,
// on every local address or only on A.B.C.D (several emulators on one port, one per loopback
// address, are several cards).
// DIR is the folder behind the card's "RAM0:", where the file command finds its images.
// ID is the router model's product id the card reports (0 to 255, one byte as the serial line
// carries it).
// TYPE is the control card type both sides report (0 to 65535, 529 unless given); CODE the
// serial control protocol of the card's Control 1 (0 to 255, 2 unless given).
// --pty also serves the card's serial side (LXSP) on a pseudo-terminal, whose path it prints.
// --log FILE writes every line to FILE instead, as a log of the system's kind: time-stamped, and
// rolled over to FILE.old at the components' log size; the listening line (and the serial
// side's path) still go to standard output too, for whoever waits for them there.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LxRouterEmulator/EmulatedLevels.h"
#include "LxRouterEmulator/EmulatorServer.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Platform/Sys/ProgramUsage.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace {

using namespace lx::emulator;

constexpr int kExitBind = 1;  // also when the log cannot be opened

constexpr const char* kProgram = "LxRouterEmulator";
constexpr const char* kUsage =
    "LxRouterEmulator [--port N] [--address A.B.C.D] [--ram0 DIR] [--product ID] [--card-type TYPE] [--protocol CODE] [--pty] [--locked] [--log FILE] [LEVEL INSTART INEND OUTSTART OUTEND SIGNALTYPE]...";

std::string Description() {
  std::string text;
  for (const char* line : UsageDescription()) text += std::string(line) + "\n";
  return text;
}

bool ReadAddress(const std::string& text, asio::ip::address_v4& address) {
  std::error_code ec;
  address = asio::ip::make_address_v4(text, ec);
  return !ec;
}

bool ReadPort(const std::string& text, std::uint16_t& port) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// A number that fits `T` (a product id and a protocol are one byte each, as the serial line
// carries them), the whole text.
template <class T>
bool ReadWhole(const std::string& text, std::optional<std::uint32_t>& value) {
  T parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// Where the lines go: standard output, or a log file of the system's kind that rolls over at the
// components' log size, so that a long run under load keeps at most that much twice.
class Output {
 public:
  explicit Output(const std::string& logFile) {
    if (logFile.empty()) return;
    m_log = std::make_unique<CLocalLogFile2>(true);
    m_log->SetFileName(logFile);
    m_log->SetLogMode(llmLxAllEvents);
    m_log->SetSizeLimit(CLogFileManager2::kLogSizeLimit);
  }
  // False when the log file cannot be opened.
  bool Open() { return !m_log || m_log->Open() == sLxSuccess; }
  void Hold(const std::string& line) {
    if (m_log) {
      m_held.push_back({llmLxSystemEvents, kSource, line});
    } else {
      std::cout << line << '\n';
    }
  }
  // A line that starters wait for on standard output (the listening port): there, and in the log.
  void Announce(const std::string& line) {
    if (m_log) std::cout << line << std::endl;
    Hold(line);
    Flush();
  }
  void Flush() {
    if (!m_log) {
      std::cout.flush();
      return;
    }
    std::vector<std::string> written;
    m_log->WriteEntries(m_held, written);
    m_log->Flush();
    m_held.clear();
  }

 private:
  static constexpr const char* kSource = "RTREMU  ";
  std::unique_ptr<CLocalLogFile2> m_log;
  std::vector<LxLogEntry> m_held;
};

// The trace of the requests being served, written out after they are answered: a take request
// traces a line per take, and a write per line held its answer back (a request of 510 takes by
// about a millisecond, longer than the takes themselves). Until a server is attached every line
// goes out at once.
class DeferredTrace {
 public:
  explicit DeferredTrace(Output& output) : m_output(output) {}
  void Attach(CEmulatorServer& server) { m_server = &server; }
  void Line(const std::string& line) {
    m_output.Hold(line);
    if (m_server == nullptr) {
      m_output.Flush();
    } else if (!m_flushPending) {
      m_flushPending = true;
      m_server->Defer([this] {
        m_flushPending = false;
        m_output.Flush();
      });
    }
  }

 private:
  Output& m_output;
  CEmulatorServer* m_server = nullptr;
  bool m_flushPending = false;
};

constexpr std::size_t kOutputBufferBytes = std::size_t{1} << 16;  // a take request's trace

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOFBF, kOutputBufferBytes);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::uint16_t port = lx::lxeprtr::kDefaultRouterPort;
  asio::ip::address_v4 address = asio::ip::address_v4::any();
  std::string imageFolder, logFile;
  bool serial = false;
  bool locked = false;
  std::optional<std::uint32_t> productId, cardType, protocol;
  std::size_t at = 0;
  while (at < args.size() && args[at].rfind("-", 0) == 0) {
    if (lx::IsHelpRequest(args[at])) return lx::AnswerHelp(kUsage, Description());
    if (args[at] == "--pty" || args[at] == "--locked") {
      (args[at] == "--pty" ? serial : locked) = true;
      ++at;
      continue;
    }
    const bool known = args[at] == "--port" || args[at] == "--address" || args[at] == "--ram0" ||
                       args[at] == "--product" || args[at] == "--card-type" || args[at] == "--protocol" ||
                       args[at] == "--log";
    if (!known || at + 1 >= args.size() || (args[at] == "--port" && !ReadPort(args[at + 1], port)) ||
        (args[at] == "--address" && !ReadAddress(args[at + 1], address)) ||
        (args[at] == "--product" && !ReadWhole<std::uint8_t>(args[at + 1], productId)) ||
        (args[at] == "--card-type" && !ReadWhole<std::uint16_t>(args[at + 1], cardType)) ||
        (args[at] == "--protocol" && !ReadWhole<std::uint8_t>(args[at + 1], protocol))) {
      return lx::RefuseCommandLine(kProgram, (known ? "no valid value for " : "unknown option ") + args[at], kUsage,
                                   Description());
    }
    if (args[at] == "--ram0") imageFolder = args[at + 1];
    if (args[at] == "--log") logFile = args[at + 1];
    at += 2;
  }
  std::vector<EmulatedLevel> levels;
  const std::size_t used = ParseLevelArguments(std::span(args).subspan(at), levels);
  if (levels.empty() || at + used != args.size()) {
    return lx::RefuseCommandLine(kProgram, "each level is six numbers, and at least one is needed", kUsage, Description());
  }

  Output output(logFile);
  if (!output.Open()) {
    std::cerr << "Could not open the log " << logFile << std::endl;
    return kExitBind;
  }
  DeferredTrace trace(output);
  for (const std::string& line : StartingLines(levels)) trace.Line(line);

  const TraceSink traceLine = [&trace](const std::string& line) { trace.Line(line); };
  CRtrXptEmulator router(std::move(levels), traceLine);
  if (locked) router.LockEveryOutput();
  if (!imageFolder.empty()) router.SetImageFolder(imageFolder);
  if (productId) router.SetProductId(*productId);
  if (cardType) router.SetControlCardType(*cardType);
  if (protocol) router.SetControl1Protocol(*protocol);
  CEmulatorServer server(router, traceLine);
  trace.Attach(server);
  if (!server.Bind(port, address)) {
    std::cerr << kBindFailure << std::endl;
    return kExitBind;
  }
  std::unique_ptr<lx::testing::PtyPair> pty;
  CLxspCardResponder card(router, traceLine);
  if (serial) {
    pty = std::make_unique<lx::testing::PtyPair>();
    server.ServeSerial(pty->MasterFd(), card);
    output.Announce("Serial on " + pty->SlavePath());
  }
  // The handler first: whoever starts the program may stop it as soon as it reads this line.
  server.StopOnTerminationSignals();
  output.Announce("Listening on TCP and UDP port " + std::to_string(server.Port()) + ".");
  server.Run();
  return 0;
}
