#include "Utilities/Component/ComServerMain.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "Platform/Sys/ProgramUsage.h"
#include "Utilities/Component/LxProcessImpl.h"

namespace lx {

namespace {

int Serve(bus::LocalServer& server, const ComServerProgram& program) {
  if (program.beforeServe) program.beforeServe();
  if (FAILED(server.RegisterClassObjects())) return 1;
  if (const HRESULT hr = server.ResumeClassObjects(); FAILED(hr)) return bus::ExitCodeOfUnservedStart(hr);
  {
    CLxProcessWrapper process;  // registered with the host agent while the server runs
    server.RunUntilQuit();
    if (program.afterQuit) program.afterQuit();
    process.Stop();
    // The bus's stop ends a registration still waiting for a hung agent, and its thread with it:
    // the thread's hold on the process object, and on the components it lists, ends before main.
    server.RevokeClassObjects();
    process.AwaitEnd();
  }
  if (program.afterServe) program.afterServe();
  return 0;
}

// "-Embedding" or "/Embedding", in any case: how a server is started to serve, as the bus's
// activation and older start scripts do.
bool IsEmbeddingSwitch(std::string_view argument) {
  constexpr std::string_view kEmbedding = "embedding";
  if (argument.size() != kEmbedding.size() + 1 || (argument[0] != '-' && argument[0] != '/')) return false;
  return std::equal(kEmbedding.begin(), kEmbedding.end(), argument.begin() + 1,
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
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
    } else if (argc > 2 || (argc == 2 && !IsEmbeddingSwitch(argv[1]))) {
      // A server takes no argument but its registration switches and "-Embedding": --help is
      // answered, anything else refused, and neither serves.
      const char* refused = IsEmbeddingSwitch(argv[1]) ? argv[2] : argv[1];
      code = AnswerUnknownArgument(program.programName, refused, program.programName + " [-RegServer | -UnregServer | -Embedding]",
                                   "Without an argument it serves its classes on the bus until told to quit.");
    } else {
      code = Serve(server, program);
    }
  }
  CoUninitialize();
  return code;
}

}  // namespace lx
