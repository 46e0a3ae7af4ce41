// LxRtrServerCO: the router server, a local server of the classes LxRtrServerImpl and LxRtr,
// started on demand when the system master creates LxRtrServerImpl. "/RegServer" and
// "/UnregServer" (also with '-', any case) write and remove its registration; without them it
// serves until shut down. Its log lines are echoed to telnet clients of TCP port 46821, on
// loopback unless the REG_DWORD RtrServerEchoFromNetwork under the configuration key is not 0.
// The local database object (the device lookup's reloads, the group levels of notifications) is
// linked in, so that the program creates it without the in-process server being registered.
#include <memory>

#include "LocalServer/LxRtrServerCO.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Server/LxRtrServerCO/Objects/LxRtrImpl.h"
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "Utilities/Component/ComServerMain.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

LX_LINKED_CLASS(CLxLocalDB, CLSID_LxLocalDB, kLxLocalDBClass.progId);

namespace {

constexpr std::uint16_t kLogEchoPort = 46821;
constexpr const char* kEchoFromNetworkSetting = "RtrServerEchoFromNetwork";

}  // namespace

HRESULT lx::local_server::LxRtrServerCO::CreateLxRtrServerImpl(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxRtrServerImpl>(outer, riid, ppv);
}

HRESULT lx::local_server::LxRtrServerCO::CreateLxRtr(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxRtrImpl>(outer, riid, ppv);
}

int main(int argc, char** argv) {
  std::unique_ptr<CLxTelnetLogServer> echo;
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxRtrServerCO::kProgramName;
  program.classes = lx::local_server::LxRtrServerCO::Classes();
  program.beforeServe = [&echo] {
    // The distributor's takes come over a direct link; without one they come through the bus.
    lx::bus::OfferDirectLinks();
    GetRtrServer().SetStartup(std::make_unique<CRtrServerRouters>());
    echo = std::make_unique<CLxTelnetLogServer>(kLogEchoPort, 0, ReadEchoReach(kEchoFromNetworkSetting));
    echo->SetEventLog([](const std::string& text) { GetRtrServer().Log().Log(llmLxErrors, text); });
    GetRtrServer().Log().SetEcho(echo.get());
  };
  // Told to quit without a shut-down (a signal, its bus gone), it stops its routers before main
  // returns, while the bus still carries the cancels of its registrations.
  program.afterQuit = [] { CLxRtrServerImpl::TearDownAtProgramEnd(); };
  program.afterServe = [&echo] {
    GetRtrServer().Log().SetEcho(nullptr);
    echo.reset();
  };
  return lx::RunComServerProgram(argc, argv, program);
}
