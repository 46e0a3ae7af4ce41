// LxCPServer: the panel server, a local server of the class LxPanelServer, started on demand
// when the system master creates it. "/RegServer" and "/UnregServer" (also with '-', any case)
// write and remove its registration; without them it serves until shut down. A crash is
// described in "Win32Fault.log" in the working directory.
#include "CrashLog.h"
#include "LocalServer/LxCPServer.h"
#include "Lx4704Panel.h"
#include "Lx4706Panel.h"
#include "LxPanelServer.h"
#include "TBPanelModels.h"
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
    lx::panel::RegisterTBPanels(lx::panel::PanelModels());
    lx::panel::RegisterLx4704(lx::panel::PanelModels());
    lx::panel::RegisterLx4706(lx::panel::PanelModels());
  };
  return lx::RunComServerProgram(argc, argv, program);
}
