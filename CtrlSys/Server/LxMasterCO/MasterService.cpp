#include "MasterService.h"

#include <thread>

#include "Interfaces/LXAGENTLib.h"
#include "LocalServer/LxMasterCO.h"
#include "Master.h"
#include "MasterImpl.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Component/LxProcessImpl.h"

HRESULT lx::local_server::LxMasterCO::CreateLxMasterImpl(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<lx::master::CLxMasterImpl>(outer, riid, ppv);
}

namespace lx::master {

namespace {

CLxSinkImpl g_sink;

ComPtr<ILxProcessNotifySourceItf> NotifySource() {
  ComPtr<ILxProcessNotifySourceItf> source;
  if (FAILED(CoCreateInstance(CLSID_ProcessNotifySourceImpl, nullptr, CLSCTX_ALL, ILxProcessNotifySourceItf::kIid,
                              source.PutVoid()))) {
    return nullptr;
  }
  return source;
}

}  // namespace

const ServiceProgram& MasterProgram() {
  static const ServiceProgram program{lx::local_server::LxMasterCO::kProgramName, CLxMaster::kName,
                                      kLxMasterImplClass.appId, lx::local_server::LxMasterCO::Classes()};
  return program;
}

int RunMaster(bool asService) {
  const ServiceProgram& program = MasterProgram();
  bus::LocalServer server(program.programName, program.classes);
  if (FAILED(server.RegisterClassObjects()) || FAILED(server.ResumeClassObjects())) {
    LogServiceEvent(program, asService, "Could not offer the master's class on the bus");
    return 1;
  }
  LogServiceEvent(program, asService, "Service started");
  int code = 0;
  {
    CLxMaster master;
    SetServedMaster(&master);
    if (const ComPtr<ILxProcessNotifySourceItf> source = NotifySource()) source->RegisterForAllProcessChanges(&g_sink);
    {
      CLxProcessWrapper process;  // registers this process with the agent
      Event stop(true);
      std::thread startUp([&] {
        if (!master.Init(&g_sink, stop)) {
          code = 1;
          bus::PostQuit();
          return;
        }
        if (!stop.IsSet()) master.RunRouteTool();
      });
      server.RunUntilQuit();
      stop.Set();
      startUp.join();
      if (const ComPtr<ILxProcessNotifySourceItf> source = NotifySource()) source->UnregisterForAllProcessChanges(&g_sink);
      CoDisconnectObject(&g_sink, 0);
      master.Shutdown();
    }
    server.RevokeClassObjects();  // no call is running from here on
    SetServedMaster(nullptr);
  }
  LogServiceEvent(program, asService, code == 0 ? "Service stopped" : "Service stopped: the start-up failed");
  return code;
}

}  // namespace lx::master
