// LxExItf: the ES-Bus external interface, a local server of the class LxExternal, started on
// demand when the master creates one object per configured ES-Bus application. "/RegServer" and
// "/UnregServer" (also with '-', any case) write and remove its registration; without them it
// serves until its last object is shut down.
#include "LocalServer/LxExItf.h"

#include "LxExternal.h"
#include "Platform/Bus/Bus.h"
#include "Utilities/Component/ComServerMain.h"

HRESULT lx::local_server::LxExItf::CreateLxExternal(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxExternal>(outer, riid, ppv);
}

int main(int argc, char** argv) {
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxExItf::kProgramName;
  program.classes = lx::local_server::LxExItf::Classes();
  // Takes go over a direct link to the distributor, and the changes the masters are told over
  // the link that the router server makes to the interface's sinks.
  program.beforeServe = [] {
    lx::bus::UseDirectLinks();
    lx::bus::OfferDirectLinks();
  };
  program.afterServe = [] { CLxExternalComponent::JoinTearDowns(); };
  return lx::RunComServerProgram(argc, argv, program);
}
