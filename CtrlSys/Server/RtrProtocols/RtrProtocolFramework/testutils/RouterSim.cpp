/*
 * Drives serial and TCP router plug-ins against a Python simulator in a child process. Commands go
 * to the simulator's standard input; a reader thread collects its output lines under a mutex and
 * wakes whoever waits for one. PluginClient calls the protocol object directly, while
 * RouterServerRig puts the plug-in beneath a router model that polls it. The Expect functions at
 * the end combine a rig and a simulator: they act on one side and wait for the effect on the
 * other.
 */
#include "RtrProtocolFramework/testutils/RouterSim.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace lx::testing {
namespace {

// The trailing space is part of the prefix. sizeof counts the terminating null too, hence sizeof
// kReady - 1, which is 6, where the text after it is cut out.
constexpr char kReady[] = "ready ";

void RegisterModule(const char* path) {
  if (lx::RegisterPluginLibrary(path) != S_OK) throw std::runtime_error(std::string("cannot register ") + path);
}

}  // namespace

// A function-local static: the roots are made on the first call, later calls change nothing, and
// they last until the process exits.
void UseTempInstallRoots() { static TempInstallRoots roots; }

RouterSim::RouterSim(const std::string& protocol, int levels, int outputs, int comPort) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps the child from inheriting the write end of its own input, which would hide
  // the end of input that the destructor relies on. The dup2 copies on 0 and 1 do not carry the
  // flag and survive the exec.
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    const std::string l = std::to_string(levels), o = std::to_string(outputs);
    ::execlp("python3", "python3", LX_ROUTER_SIM, protocol.c_str(), l.c_str(), o.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  m_input = toChild[1];
  // The reader must run before the wait below, as it is what delivers the ready line. It takes
  // over the descriptor and closes it itself.
  m_reader = std::thread([this, fd = fromChild[0]] { ReadOutput(fd); });
  if (!WaitForLine(kReady, std::chrono::seconds(10))) throw std::runtime_error("the router simulator did not start");
  std::string device;
  {
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_lines) {
      // For "ready tcp abc" this leaves "tcp abc", and the prefix test further down reduces it to
      // "abc".
      if (line.rfind(kReady, 0) == 0) device = line.substr(sizeof kReady - 1);
    }
  }
  constexpr std::string_view kTcp = "tcp ";
  if (device.starts_with(kTcp)) {
    m_tcpAddress = device.substr(kTcp.size());
  } else {
    // Any other device text is a serial device: it is entered in the registry under its COM name,
    // so a comPort of 7 makes it "COM7".
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(comPort), device);
  }
}

RouterSim::~RouterSim() {
  ::close(m_input);  // the simulator ends at the end of its input
  int status = 0;
  // With WNOHANG waitpid answers 0 while the child still runs, and its pid once it has ended and
  // been reaped. After 5 seconds without that, the child is killed and reaped with a blocking
  // wait.
  const bool ended = WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(5));
  if (!ended) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  // Joined last, because the reader finishes only when the output pipe reaches its end, which the
  // child's exit brings about.
  m_reader.join();
}

// Rebuilds lines from reads that may split them anywhere: "ok a\nta" followed by "ke 1\n" gives
// "ok a" and "take 1". A last piece without a newline is not recorded.
void RouterSim::ReadOutput(int fd) {
  std::string pending;
  char block[512];
  ssize_t n = 0;
  while ((n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR)) {
    // An interrupted read is not the end of the output; it is simply tried again.
    if (n < 0) continue;
    pending.append(block, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(pending.substr(0, end));
      m_changed.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(m_mutex);
  // Wakes waiters at once when the simulator goes, so they need not sit out their timeouts.
  m_ended = true;
  m_changed.notify_all();
}

bool RouterSim::HasLine(const std::string& text) const {
  std::lock_guard lock(m_mutex);
  for (const std::string& line : m_lines) {
    if (line.rfind(text, 0) == 0) return true;
  }
  return false;
}

bool RouterSim::WaitForLine(const std::string& text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // Lines received before the call count too, since m_lines keeps the whole output. Once the
  // output has ended the answer is false, even if a matching line is there.
  return m_changed.wait_for(lock, timeout, [&] {
    for (const std::string& line : m_lines) {
      if (line.rfind(text, 0) == 0) return true;
    }
    return m_ended;
  }) && !m_ended;
}

void RouterSim::Command(const std::string& command) {
  const std::string line = command + "\n";
  // A short write counts as failure, as does a missing "ok" line: "mode normal" is answered by "ok
  // mode normal".
  if (::write(m_input, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      !WaitForLine("ok " + command)) {
    throw std::runtime_error("the router simulator did not carry out: " + command);
  }
}

ComPtr<ILxRtrProtocol4Itf> OpenPlugin(const char* modulePath, REFCLSID clsid, const std::string& initString) {
  RegisterModule(modulePath);
  ComPtr<ILxRtrProtocol4Itf> protocol;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid, protocol.PutVoid()) != S_OK) {
    throw std::runtime_error("cannot create the plug-in object");
  }
  // Preset to an error, so a call that returns S_OK without setting its status is not taken for a
  // success.
  LxStatus status = sLxUnknownSWError;
  if (protocol->Initialize(initString, "CPt_" + std::to_string(kPluginControlPoint), llmLxDebug, kPluginControlPoint,
                           &status) != S_OK ||
      status != sLxSuccess ||
      protocol->OpenCommChannel(lxbTrue, &status) != S_OK || status != sLxSuccess) {
    throw std::runtime_error("cannot initialise the plug-in or open its port");
  }
  return protocol;
}

namespace {

// The status a call answered (read after the call: its out-parameter).
LxStatus Answer(HRESULT hr, LxStatus status) {
  // EXPECT records the test failure but does not leave the function, so the caller still gets a
  // status.
  EXPECT_EQ(hr, S_OK);
  return hr == S_OK ? status : sLxUnknownSWError;
}

}  // namespace

LxStatus PluginClient::Detect() {
  LxStatus status = sLxUnknownSWError;
  // The result is stored first because the order of evaluating arguments is unspecified: with the
  // call written inside Answer's argument list, `status` could be copied before it was set.
  const HRESULT hr = m_protocol->PerformDetectRouter(&status);
  return Answer(hr, status);
}

LxStatus PluginClient::InitializeRouter() {
  LxStatus status = sLxUnknownSWError;
  const HRESULT hr = m_protocol->PerformInitializeRouter(&status);
  return Answer(hr, status);
}

LxStatus PluginClient::Take(std::int32_t level, std::int32_t input, std::int32_t output, LxTakeMode mode) {
  LxStatus status = sLxUnknownSWError;
  const HRESULT hr = m_protocol->SetOutputXPT(mode, 1, level, input, output, &status);
  return Answer(hr, status);
}

LxStatus PluginClient::Read(std::int32_t level, std::int32_t first, std::int32_t count,
                            std::vector<LxOutputXPT>& entries, LxOutputXPT preset) {
  // Entries that the plug-in leaves alone still hold `preset`, which lets a test tell them apart.
  // A negative count gives an empty list, yet is passed on unchanged.
  entries.assign(static_cast<std::size_t>(std::max(count, 0)), preset);
  LxStatus status = sLxUnknownSWError;
  const HRESULT hr = m_protocol->GetOutputXPTs(level, first, count, &entries, &status);
  return Answer(hr, status);
}

LxStatus PluginClient::ReadLevels(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  ComPtr<ILxRtrProtocolMultiLvlItf> multi;
  // The multi-level interface is asked for separately; a plug-in without it fails the test here
  // instead of through a null pointer.
  if (m_protocol.As(multi) != S_OK) {
    ADD_FAILURE() << "the plug-in has no multi-level interface";
    return sLxUnknownSWError;
  }
  levels.clear();
  std::int32_t count = 0;
  LxStatus status = sLxUnknownSWError;
  const HRESULT hr = multi->GetMultiLevelOutputXPT(output, &count, &levels, &status);
  return Answer(hr, status);
}

RouterServerRig::RouterServerRig(const char* modulePath, std::int32_t protocol, const std::string& initString,
                                 int levels, int outputs)
    : m_log(std::make_unique<CLogFileManager2>()),
      m_controller(std::make_unique<rtr_testing::FakeControllerState>()),
      m_sink(std::make_unique<rtr_testing::FakePortChangeSink>()) {
  RegisterModule(modulePath);
  constexpr std::int32_t kRouterId = 8;
  m_controlPoint = std::make_unique<CRtrControlPt>(70, initString, "serial router", protocol, m_log.get());
  if (m_controlPoint->Initialize(llmLxDebug) != sLxSuccess) throw std::runtime_error("control point not initialised");
  m_router = MakeRtrForControlPoint(*m_controlPoint, kRouterId, nullptr, m_controller.get());
  m_router->SetPrimaryControlPoint(m_controlPoint.get());
  // Router and control point are made known to each other before InitializeFromConfig starts the
  // router with its levels.
  m_controlPoint->AddRouter(m_router.get());
  std::vector<std::pair<std::int32_t, RtrLvlConfig>> config;
  for (int number = 1; number <= levels; ++number) {
    config.emplace_back(LevelId(number), rtr_testing::SmallLevel(kRouterId, number, outputs));
  }
  if (m_router->InitializeFromConfig("serial", config, m_sink.get(), nullptr, nullptr) != sLxSuccess) {
    throw std::runtime_error("router not initialised");
  }
}

// Runs before the members are destroyed, so the router shuts down while its sink, controller state
// and control point still exist.
RouterServerRig::~RouterServerRig() { m_router->Shutdown(); }

LxStatus RouterServerRig::Take(int level, std::int32_t input, std::int32_t output) {
  return m_router->GetPhysLvlByID(LevelId(level))->DevXPT(1, 0, LxDevTakeData2{}, input, output);
}

bool RouterServerRig::WaitForSource(int level, std::int32_t output, std::int32_t input, int timeoutMs) {
  CRtrPhysLvl* physLevel = m_router->GetPhysLvlByID(LevelId(level));
  return WaitUntil(
      [&] {
        const CRtrPortAdvIn* source = physLevel->GetOutputPort(output)->GetSourcePort();
        // An output may have no source yet; that counts as not there and the wait goes on.
        return source != nullptr && source->GetPort() == input;
      },
      std::chrono::milliseconds(timeoutMs));
}

bool RouterServerRig::WaitForOnline(bool online, int timeoutMs) {
  return WaitUntil([&] { return m_router->State().IsOnline() == online; }, std::chrono::milliseconds(timeoutMs));
}

bool RouterServerRig::WaitForActive(int timeoutMs) {
  return WaitUntil([&] { return m_router->State().IsOnline() && m_router->State().IsActive(); },
                   std::chrono::milliseconds(timeoutMs));
}

void ExpectTheRouterServerTakesAndFollows(RouterServerRig& rig, RouterSim& sim, int level) {
  ASSERT_TRUE(rig.WaitForActive());
  EXPECT_EQ(rig.Take(level, 5, 2), sLxSuccess);
  // The simulator names the output before the input, the reverse of Take: input 5 to output 2
  // appears as "2 5".
  ASSERT_TRUE(sim.WaitForLine("take " + std::to_string(level) + " 2 5"));
  EXPECT_TRUE(rig.WaitForSource(level, 2, 5));
  // Changes output 4 of level 1 to input 6 behind the server's back, so only polling can bring it
  // into the model.
  sim.Command("set 1 4 6");
  EXPECT_TRUE(rig.WaitForSource(1, 4, 6)) << "a change at the router is followed by the polls";
}

void ExpectTheRouterServerSeesTheRouterGoAndComeBack(RouterServerRig& rig, RouterSim& sim,
                                                     const std::string& failure) {
  sim.Command(failure);
  // Offline must be seen before the simulator recovers; otherwise the online check below could
  // pass on the state from before the failure.
  ASSERT_TRUE(rig.WaitForOnline(false));
  sim.Command("mode normal");
  EXPECT_TRUE(rig.WaitForOnline(true));
}

void ExpectTheRouterServerDrivesTheRouter(RouterServerRig& rig, RouterSim& sim, int level) {
  ExpectTheRouterServerTakesAndFollows(rig, sim, level);
  // An ASSERT in the function above ends only that function, so its failure has to be checked here
  // to stop the sequence.
  if (::testing::Test::HasFatalFailure()) return;
  ExpectTheRouterServerSeesTheRouterGoAndComeBack(rig, sim);
}

}  // namespace lx::testing
