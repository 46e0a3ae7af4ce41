// LxCPServer: the panel server, a local server of the class LxPanelServer, started on demand
// when the system master creates it. "/RegServer" and "/UnregServer" (also with '-', any case)
// write and remove its registration; without them it serves until shut down. A crash is
// described in "Win32Fault.log" in the working directory.
#include "CrashLog.h"
#include "LocalServer/LxCPServer.h"
#include "LxPanelServer.h"
#include "Platform/Bus/Bus.h"
#include "Utilities/Component/ComServerMain.h"

HRESULT lx::local_server::LxCPServer::CreateLxPanelServer(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxPanelServer>(outer, riid, ppv);
}

int main(int argc, char** argv) {
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxCPServer::kProgramName;
  program.classes = lx::local_server::LxCPServer::Classes();
  program.beforeServe = [] {
    lx::panel::InstallCrashLog();
    // The panels' takes go over a direct link to the distributor, and the changes they are told
    // over links that the router server and the distributor make to the panels' sinks.
    lx::bus::UseDirectLinks();
    lx::bus::OfferDirectLinks();
  };
  // Told to quit without a shut-down (a signal, its bus gone), it stops the same way, while the
  // bus still carries the calls its panels make as they end.
  program.afterQuit = [] { lx::panel::ThePanelServer().End(); };
  return lx::RunComServerProgram(argc, argv, program);
}
