// LXDB: the database server, the local server of the class LxData, started on demand when a
// client creates LxData. "/RegServer" and "/UnregServer" write and remove its registration
// (the bus layer's LocalServer); without them it serves until shut down.
#include "LocalServer/LXDB.h"
#include "Server/LXDB/LxData.h"
#include "Utilities/Component/ComServerMain.h"

HRESULT lx::local_server::LXDB::CreateLxData(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::lxdb::CLxData::Create(outer, riid, ppv);
}

int main(int argc, char** argv) {
  lx::ComServerProgram program;
  program.programName = lx::local_server::LXDB::kProgramName;
  program.classes = lx::local_server::LXDB::Classes();
  program.afterServe = [] { lx::lxdb::CServerState::Get().JoinShutdown(); };
  return lx::RunComServerProgram(argc, argv, program);
}
