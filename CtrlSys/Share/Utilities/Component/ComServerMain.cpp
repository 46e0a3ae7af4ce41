#include "Utilities/Component/ComServerMain.h"

#include <optional>

#include "Platform/Sys/ProgramUsage.h"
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
    if (registration) {
      code = *registration;
    } else if (argc > 1) {
      // A server takes no argument but its registration switches: --help is answered, anything
      // else refused, and neither serves.
      code = AnswerUnknownArgument(program.programName, argv[1], program.programName + " [-RegServer | -UnregServer]",
                                   "Without an argument it serves its classes on the bus until told to quit.");
    } else {
      code = Serve(server, program);
    }
  }
  CoUninitialize();
  return code;
}

}  // namespace lx
