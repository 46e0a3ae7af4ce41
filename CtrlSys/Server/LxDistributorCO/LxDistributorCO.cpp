// LxDistributorCO: the distributor, a local server of the class LxDistributorItf, started on
// demand when the system master creates it. "/RegServer" and "/UnregServer" (also with '-', any
// case) write and remove its registration; without them it serves until shut down. Device and
// physical takes are written to "Transactions.log", echoed to telnet clients of TCP port 46823.
#include <memory>

#include "LocalServer/LxDistributorCO.h"
#include "LxDistributorItf.h"
#include "Platform/Bus/Bus.h"
#include "Utilities/Component/ComServerMain.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

constexpr std::uint16_t kTransactionsEchoPort = 46823;
constexpr std::uint32_t kEchoHistoryLines = 1000;
constexpr const char* kTransactionsFile = "Transactions.log";

std::unique_ptr<CLxLogFileWithEcho> OpenTransactionsLog() {
  auto log = std::make_unique<CLxLogFileWithEcho>(kTransactionsEchoPort, kEchoHistoryLines);
  log->SetFileName(GetSystemPath(kLxPathLogs, false) + kTransactionsFile);
  log->SetLogMode(llmLxTransactions);
  log->Open();
  return log;
}

}  // namespace

HRESULT lx::local_server::LxDistributorCO::CreateLxDistributorItf(IUnknown* outer, REFIID riid, void** ppv) {
  return lx::CreateComInstance<CLxDistributorItf>(outer, riid, ppv);
}

int main(int argc, char** argv) {
  std::unique_ptr<CLxLogFileWithEcho> transactions;
  lx::ComServerProgram program;
  program.programName = lx::local_server::LxDistributorCO::kProgramName;
  program.classes = lx::local_server::LxDistributorCO::Classes();
  program.beforeServe = [&transactions] {
    // Takes go to the router server over a direct link when it offers one; the panel server's and
    // the external interfaces' takes come over links of their own.
    lx::bus::UseDirectLinks();
    lx::bus::OfferDirectLinks();
    transactions = OpenTransactionsLog();
    GetDistributor().SetTransactionsLog(transactions.get());
  };
  // Told to quit without a shut-down (a signal, its bus gone), it tears down while the bus still
  // carries the cancels of its registrations.
  program.afterQuit = [] { GetDistributor().JoinThreads(); };
  program.afterServe = [&transactions] {
    GetDistributor().SetTransactionsLog(nullptr);
    transactions.reset();
  };
  return lx::RunComServerProgram(argc, argv, program);
}
