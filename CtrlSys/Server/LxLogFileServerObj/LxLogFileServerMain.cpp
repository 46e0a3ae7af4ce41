// LxLogFileServerObj: the log file server, a local server of the class LxLogFileServer, started on
// demand when a component's log front end first creates its object, and ending by itself about a
// second after the last object is released. Told to stop (SIGTERM, SIGINT), it ends as soon as
// its last object is released, kStopWait at most. "/RegServer" and "/UnregServer" write and
// remove its registration (the bus layer's LocalServer).
#include <chrono>
#include <memory>

#include "LocalServer/LxLogFileServerObj.h"
#include "Server/LxLogFileServerObj/LxLogFileServer.h"
#include "Utilities/Component/ComServerMain.h"

using lx::logserver::CLogServerProcess;

namespace {

// How long a stop request leaves the clients still logging (the system's own stop ends them
// first) before the server ends without them.
constexpr std::chrono::seconds kStopWait{5};

}  // namespace

HRESULT lx::local_server::LxLogFileServerObj::CreateLxLogFileServer(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::logserver::CLxLogFileServer::Create(outer, riid, ppv);
}

int main(int argc, char** argv) {
  std::unique_ptr<CLogServerProcess> process;
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxLogFileServerObj::kProgramName;
  program.classes = lx::local_server::LxLogFileServerObj::Classes();
  program.beforeServe = [&] {
    process = std::make_unique<CLogServerProcess>([] { lx::bus::PostQuit(); }, CLogServerProcess::Options{});
    CLogServerProcess::Install(process.get());
  };
  program.afterQuit = [&] { process->Lifetime().EndWhenUnused(kStopWait); };
  // By now the objects still held (a stop that did not wait for them) are let go of, their reader
  // with them.
  program.afterServe = [&] {
    CLogServerProcess::Install(nullptr);
    process.reset();
  };
  const int code = lx::RunComServerProgram(argc, argv, program);
  CLogServerProcess::Install(nullptr);
  return code;
}
