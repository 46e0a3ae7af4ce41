#include "Utilities/Component/ComServerMain.h"

#include <optional>

#include "Utilities/Component/LxProcessImpl.h"

namespace lx {

namespace {

int Serve(bus::LocalServer& server, const ComServerProgram& program) {
  if (program.beforeServe) program.beforeServe();
  if (FAILED(server.RegisterClassObjects()) || FAILED(server.ResumeClassObjects())) return 1;
  {
    CLxProcessWrapper process;  // registered with the host agent while the server runs
    server.RunUntilQuit();
  }
  server.RevokeClassObjects();
  if (program.afterServe) program.afterServe();
  return 0;
}

}  // namespace

int RunComServerProgram(int argc, char** argv, const ComServerProgram& program) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int code = 0;
  {
    bus::LocalServer server(program.programName, program.classes);
    const std::optional<int> registration = server.HandleRegistrationArgs(argc, argv);
    code = registration ? *registration : Serve(server, program);
  }
  CoUninitialize();
  return code;
}

}  // namespace lx
