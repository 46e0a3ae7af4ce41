// LxRtrServerCO: the router server, a local server of the classes LxRtrServerImpl and LxRtr,
// started on demand when the system master creates LxRtrServerImpl. "/RegServer" and
// "/UnregServer" (also with '-', any case) write and remove its registration; without them it
// serves until shut down. Its log lines are echoed to telnet clients of TCP port 46821.
#include <memory>

#include "Interfaces/LxRtrServerCO.h"
#include "Server/LxRtrServerCO/Objects/LxRtrImpl.h"
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"
#include "Utilities/Component/ComServerMain.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

constexpr std::uint16_t kLogEchoPort = 46821;

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<CLxTelnetLogServer> echo;
  lx::ComServerProgram program;
  program.programName = "LxRtrServerCO";
  program.appId = kLxRtrServerImplClass.appId;
  program.appIdName = "LxRtrServerCO";
  program.classes = {{&kLxRtrServerImplClass, "LxRtrServerImpl Class", &lx::CreateComInstance<CLxRtrServerImpl>},
                     {&kLxRtrClass, "LxRtr Class", &lx::CreateComInstance<CLxRtrImpl>}};
  program.beforeServe = [&echo] {
    echo = std::make_unique<CLxTelnetLogServer>(kLogEchoPort);
    GetRtrServer().Log().SetEcho(echo.get());
  };
  program.afterServe = [&echo] {
    CLxRtrServerImpl::JoinShutdown();
    GetRtrServer().Log().SetEcho(nullptr);
    echo.reset();
  };
  return lx::RunComServerProgram(argc, argv, program);
}
