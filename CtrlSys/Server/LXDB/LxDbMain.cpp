// LXDB: the database server, a local server of the class LxData, started on demand when a
// client creates LxData. "/RegServer" and "/UnregServer" (also with '-', any case) write and
// remove its registration; without them it serves until shut down.
#include "Interfaces/LXDBLib.h"
#include "Server/LXDB/LxData.h"
#include "Utilities/Component/ComServerMain.h"

int main(int argc, char** argv) {
  lx::ComServerProgram program;
  program.programName = "LXDB";
  program.appId = kLxDataClass.appId;
  program.appIdName = "LxDB";
  program.classes = {{&kLxDataClass, "LxData Class", &lx::lxdb::CLxData::Create}};
  program.afterServe = [] { lx::lxdb::CServerState::Get().JoinShutdown(); };
  return lx::RunComServerProgram(argc, argv, program);
}
