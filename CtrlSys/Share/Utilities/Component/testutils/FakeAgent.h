// A fake host agent for tests: the program LxFakeAgent serves LxAgentImpl (ILxAgent2Itf) and
// ProcessNotifySourceImpl on the test's private bus (lx::bus::testing::BusTestEnvironment) and is
// started by activation like the real agent. It keeps a table of registered process objects
// (RegisterLxProcess, UnregisterLxProcess, GetProcessItf, EnumerateProcesses) and appends every
// registration call to a journal that tests read back, also across restarts. The processes of
// hosts are a table the test writes (SetHostProcesses): GetProcessesForHost lists a host's,
// GetArdoProcessInfo names them, and GetHostState calls a host healthy when the table has it.
// The process notification source journals "RegisterAll" and "UnregisterAll" (process ID 0).
// Other methods answer E_NOTIMPL.
// Link LxUtilComponentTestUtils; the program's path is LX_FAKE_AGENT_PROGRAM.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Interfaces/LXAGENTLib.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Paths/InstallPaths.h"

namespace lx::testing {

// One journal line: a call the fake agent received.
struct FakeAgentCall {
  std::string method;         // "Register", "Unregister", "RegisterAll" or "UnregisterAll"
  std::int32_t agentPid = 0;  // the fake agent process that received it
  std::int64_t timeMs = 0;    // FakeAgent::NowMs() when it was received
  std::string hostName;       // the LxProcessData sent
  std::int32_t processId = 0;
};

class FakeAgent {
 public:
  static constexpr const char* kProgramName = "LxFakeAgent";

  static std::string RunDirectory() { return lx::InstallRoot() + "/run"; }
  static std::string JournalPath() { return RunDirectory() + "/LxFakeAgent.journal"; }
  static std::string ProcessesPath() { return RunDirectory() + "/LxFakeAgent.processes"; }

  // One process of a host as the fake agent lists it.
  struct HostProcess {
    std::string hostName;
    std::string imageName;
    std::int32_t processId = 0;
  };
  // Replaces the table of the hosts' processes.
  static void SetHostProcesses(const std::vector<HostProcess>& processes) {
    std::filesystem::create_directories(RunDirectory());
    std::ofstream out(ProcessesPath(), std::ios::trunc);
    for (const HostProcess& p : processes) out << p.hostName << '\t' << p.imageName << '\t' << p.processId << '\n';
  }
  static std::vector<HostProcess> HostProcesses() {
    std::vector<HostProcess> processes;
    std::ifstream in(ProcessesPath());
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      HostProcess p;
      std::string id;
      if (std::getline(fields, p.hostName, '\t') && std::getline(fields, p.imageName, '\t') && std::getline(fields, id)) {
        p.processId = std::stoi(id);
        processes.push_back(p);
      }
    }
    return processes;
  }

  // Registers `program` as the local server of LxAgentImpl (as its /RegServer would), or removes
  // that registration.
  static HRESULT Install(const std::string& program) { return Registrar().Register(program); }
  static HRESULT Uninstall() { return Registrar().Unregister(); }

  // Milliseconds of the system-wide monotonic clock, comparable between processes.
  static std::int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  static std::string FormatCall(const FakeAgentCall& call) {
    std::ostringstream line;
    line << call.method << '\t' << call.agentPid << '\t' << call.timeMs << '\t' << call.hostName << '\t'
         << call.processId << '\n';
    return line.str();
  }

  // Every call received so far, oldest first.
  static std::vector<FakeAgentCall> Journal() {
    std::vector<FakeAgentCall> calls;
    std::ifstream in(JournalPath());
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      FakeAgentCall call;
      std::string agentPid, time, processId;
      if (std::getline(fields, call.method, '\t') && std::getline(fields, agentPid, '\t') &&
          std::getline(fields, time, '\t') && std::getline(fields, call.hostName, '\t') &&
          std::getline(fields, processId)) {
        call.agentPid = std::stoi(agentPid);
        call.timeMs = std::stoll(time);
        call.processId = std::stoi(processId);
        calls.push_back(call);
      }
    }
    return calls;
  }

 private:
  static lx::bus::LocalServer Registrar() {
    return lx::bus::LocalServer(kProgramName, {{&kLxAgentImplClass, "LxAgentImpl Class", nullptr},
                                               {&kProcessNotifySourceImplClass, "ProcessNotifySourceImpl Class", nullptr}});
  }
};

}  // namespace lx::testing
