// LXDB: the database server, the local server of the class LxData, started on demand when a
// client creates LxData. "/RegServer" and "/UnregServer" write and remove its registration
// (the bus layer's LocalServer); without them it serves until shut down.
#include "LocalServer/LXDB.h"
#include "Server/LXDB/LxData.h"
#include "Utilities/Component/LxProcessImpl.h"

HRESULT lx::local_server::LXDB::CreateLxData(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::lxdb::CLxData::Create(outer, riid, ppv);
}

namespace {

int Serve(lx::bus::LocalServer& server) {
  if (FAILED(server.RegisterClassObjects()) || FAILED(server.ResumeClassObjects())) return 1;
  {
    CLxProcessWrapper process;  // registered with the host agent while the server runs
    server.RunUntilQuit();
  }
  server.RevokeClassObjects();
  lx::lxdb::CServerState::Get().JoinShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int code = 0;
  {
    lx::bus::LocalServer server(lx::local_server::LXDB::kProgramName, lx::local_server::LXDB::Classes());
    const std::optional<int> registration = server.HandleRegistrationArgs(argc, argv);
    code = registration ? *registration : Serve(server);
  }
  CoUninitialize();
  return code;
}
