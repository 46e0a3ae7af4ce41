#include "LX4000CommandLineInterpreter/RouterEmulatorCommand.h"

#include <thread>

#include "LX4000CommandLineInterpreter/HandOverQueue.h"
#include "LxRouterEmulator/EmulatorServer.h"
#include "LxRouterEmulator/RtrXptEmulator.h"
#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace lx::cli {

// The emulated router and its server, run on a thread of their own. The server's thread owns
// the crosspoint model; its trace lines are handed to the main thread, the one that prints.
class CRtrEmulateCmd::Serving {
 public:
  Serving(std::vector<emulator::EmulatedLevel> levels, CLX4000CommandLine& commandLine)
      : m_trace(commandLine.Timers()),
        m_router(std::move(levels), [this](const std::string& line) { m_trace.Add({line}); }),
        m_server(m_router, [this](const std::string& line) { m_trace.Add({line}); }) {
    m_trace.Start([&out = commandLine.Out()](std::vector<std::string> lines) {
      for (const std::string& line : lines) out << line << '\n';
      out.flush();
    });
  }
  ~Serving() {
    m_server.Stop();
    if (m_thread.joinable()) m_thread.join();
    m_trace.Drain();  // the last lines of the trace are not lost
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  bool Bind(std::uint16_t port) { return m_server.Bind(port); }
  void Start() {
    m_thread = std::thread([this] { m_server.Run(); });
  }

 private:
  CHandOverQueue<std::string> m_trace;
  emulator::CRtrXptEmulator m_router;
  emulator::CEmulatorServer m_server;
  std::thread m_thread;
};

CRtrEmulateCmd::CRtrEmulateCmd(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                               ParseMessages& parseMessages)
    : CLX4000CommandProcessor(tokens, keywordIndex, commandLine, parseMessages) {}

CRtrEmulateCmd::~CRtrEmulateCmd() = default;

std::string CRtrEmulateCmd::Usage() {
  const auto description = emulator::UsageDescription();
  return UsageEntry("RTREMULATE [LEVEL INSTART INEND OUTSTART OUTEND SIGNALTYPE]...",
                    std::vector<std::string>(description.begin(), description.end()));
}

bool CRtrEmulateCmd::ParseArguments() {
  std::vector<std::string> arguments;
  for (std::size_t k = 1; HasArgument(k); ++k) arguments.push_back(Argument(k));
  // The groups end at the first argument that is not a number; what follows is left to the
  // commands it belongs to.
  emulator::ParseLevelArguments(arguments, m_levels);
  if (!m_levels.empty()) return true;
  return ParseFailure("RTREMULATE: bad level group at " + (HasArgument(1) ? Argument(1) : std::string("(none)")) +
                      " (groups of six numbers: LEVEL INSTART INEND OUTSTART OUTEND SIGNALTYPE).");
}

bool CRtrEmulateCmd::Execute() {
  auto serving = std::make_unique<Serving>(m_levels, CommandLine());
  // Bound before the levels are shown: a client that sees them finds the port open.
  const bool bound = serving->Bind(lxeprtr::kDefaultRouterPort);
  for (const std::string& line : emulator::StartingLines(m_levels)) Out() << line << '\n';
  Out().flush();
  if (!bound) {
    return RunFailure("RTREMULATE: " + std::string(emulator::kBindFailure) + " (port " +
                      std::to_string(lxeprtr::kDefaultRouterPort) + ")");
  }
  serving->Start();
  m_serving = std::move(serving);
  return true;
}

bool CRtrEmulateCmd::IsComplete() { return m_serving == nullptr; }

}  // namespace lx::cli
