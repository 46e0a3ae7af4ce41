#include "MasterService.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Interfaces/LXAGENTLib.h"
#include "LocalServer/LxMasterCO.h"
#include "Master.h"
#include "MasterImpl.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Service/ServiceStateQuery.h"
#include "ShutdownWatchdog.h"
#include "Utilities/Component/LxProcessImpl.h"

HRESULT lx::local_server::LxMasterCO::CreateLxMasterImpl(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<lx::master::CLxMasterImpl>(outer, riid, ppv);
}

namespace lx::master {

namespace {

CLxSinkImpl g_sink;

// The exit status of a stop that had to kill a component (the stop itself ended in time).
constexpr int kStopNeededKillStatus = 1;

ComPtr<ILxProcessNotifySourceItf> NotifySource() {
  ComPtr<ILxProcessNotifySourceItf> source;
  if (FAILED(CoCreateInstance(CLSID_ProcessNotifySourceImpl, nullptr, CLSCTX_ALL, ILxProcessNotifySourceItf::kIid,
                              source.PutVoid()))) {
    return nullptr;
  }
  return source;
}

// The agent's service and this master's, under the service control of this host if one runs.
SupervisedAgent ThisHostsAgent(IServiceStateQuery* services) {
  return {services, kLxAgentImplClass.server, lx::local_server::LxMasterCO::kProgramName,
          [] { return bus::IsProgramServing(kLxAgentImplClass.server); }};
}

std::unique_ptr<IServiceStateQuery> ServiceControlOfThisHost() {
  try {
    return MakeServiceStateQuery();
  } catch (const std::invalid_argument&) {
    return nullptr;  // no service control to ask: activation starts the agent
  }
}

}  // namespace

const ServiceProgram& MasterProgram() {
  static const ServiceProgram program{lx::local_server::LxMasterCO::kProgramName, CLxMaster::kName,
                                      kLxMasterImplClass.appId, lx::local_server::LxMasterCO::Classes()};
  return program;
}

int RunMaster(bool asService) {
  const ServiceProgram& program = MasterProgram();
  if (const std::optional<int> handed = HandActivatedStartToServiceControl(program)) return *handed;
  bus::LocalServer server(program.programName, program.classes);
  HRESULT served = server.RegisterClassObjects();
  if (SUCCEEDED(served)) served = server.ResumeClassObjects();
  if (FAILED(served)) {
    // One started by the bus's activation beside a running master was not needed; any other
    // start fails.
    LogServiceEvent(program, asService, "Could not offer the master's class on the bus");
    return bus::ExitCodeOfUnservedStart(served);
  }
  LogServiceEvent(program, asService, "Service started");
  int code = 0;
  bool stoppedCleanly = true;
  std::string killed;  // the processes the stop killed, for its service line
  {
    std::optional<ShutdownWatchdog> stopping;  // outlives the master: its destructor is part of the stop
    CLxMaster master;
    SetServedMaster(&master);
    const std::unique_ptr<IServiceStateQuery> services = ServiceControlOfThisHost();
    Event stop(true);
    bool sinkRegistered = false;
    std::optional<CLxProcessWrapper> process;
    // Everything that calls the agent runs once a supervised agent serves.
    std::thread startUp([&] {
      const auto waiting = [&] {
        LogServiceEvent(program, asService, std::string("Waiting for the supervised ") + kLxAgentImplClass.server + " to serve");
      };
      if (!WaitForSupervisedAgent(ThisHostsAgent(services.get()), stop, waiting)) return;
      if (const ComPtr<ILxProcessNotifySourceItf> source = NotifySource()) {
        sinkRegistered = SUCCEEDED(source->RegisterForAllProcessChanges(&g_sink));
      }
      process.emplace();  // registers this process with the agent
      if (!master.Init(&g_sink, stop)) {
        code = 1;
        bus::PostQuit();
        return;
      }
      if (!stop.IsSet()) master.RunRouteTool(stop);
    });
    server.RunUntilQuit();
    stopping.emplace(CLxMaster::kStopLimit, [&] {
      LogServiceEvent(program, asService, "The stop did not end within " +
                                              std::to_string(CLxMaster::kStopLimit.count() / 1000) + " s; ending now");
    });
    stop.Set();
    startUp.join();
    if (sinkRegistered) {
      if (const ComPtr<ILxProcessNotifySourceItf> source = NotifySource()) source->UnregisterForAllProcessChanges(&g_sink);
    }
    CoDisconnectObject(&g_sink, 0);
    stoppedCleanly = master.Shutdown();
    for (const std::string& process : master.KilledAtStop()) killed += (killed.empty() ? "" : ", ") + process;
    if (process) process->Stop();
    server.RevokeClassObjects();  // no call is running from here on
    if (process) process->AwaitEnd();  // a registration left waiting for a hung agent ended with the bus
    process.reset();
    SetServedMaster(nullptr);
  }
  if (code != 0) {
    LogServiceEvent(program, asService, "Service stopped: the start-up failed");
  } else if (!stoppedCleanly) {
    const std::string line = "a component did not end by itself and was killed: " + killed;
    LogServiceEvent(program, asService, "Service stopped: " + line);
    // Also where whoever stopped it looks: the console of a run, the journal of a unit.
    std::fprintf(stderr, "%s: %s\n", CLxMaster::kName, line.c_str());
    code = kStopNeededKillStatus;
  } else {
    LogServiceEvent(program, asService, "Service stopped");
  }
  return code;
}

}  // namespace lx::master
