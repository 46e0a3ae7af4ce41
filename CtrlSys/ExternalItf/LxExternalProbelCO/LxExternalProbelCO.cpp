// LxExternalProbelCO: the Probel external interface, a local server of the class
// LxExternalProbelImpl, started on demand when the master creates one object per configured
// Probel application. "/RegServer" and "/UnregServer" (also with '-', any case) write and remove
// its registration; without them it serves until its last object is shut down. Its traffic is
// echoed to telnet clients of TCP port 46826.
#include <memory>

#include "LocalServer/LxExternalProbelCO.h"
#include "LxExternalProbelImpl.h"
#include "Platform/Bus/Bus.h"
#include "ProbelTraffic.h"
#include "Utilities/Component/ComServerMain.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

HRESULT lx::local_server::LxExternalProbelCO::CreateLxExternalProbelImpl(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxExternalProbelImpl>(outer, riid, ppv);
}

int main(int argc, char** argv) {
  std::unique_ptr<CLxLogFileWithEcho> traffic;
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxExternalProbelCO::kProgramName;
  program.classes = lx::local_server::LxExternalProbelCO::Classes();
  program.beforeServe = [&traffic] {
    // Takes go over a direct link to the distributor, and the changes the controllers are told
    // over the link that the router server makes to the interface's sinks.
    lx::bus::UseDirectLinks();
    lx::bus::OfferDirectLinks();
    traffic = std::make_unique<CLxLogFileWithEcho>(probel::kTrafficEchoPort);
    traffic->SetEchoOnly(true);
    traffic->SetLogMode(llmLxDebug);
    probel::SetTrafficEcho(traffic.get());
  };
  program.afterServe = [&traffic] {
    CLxExternalComponent::JoinTearDowns();  // they stop the engines that echo the traffic
    probel::SetTrafficEcho(nullptr);
    traffic.reset();
  };
  return lx::RunComServerProgram(argc, argv, program);
}
