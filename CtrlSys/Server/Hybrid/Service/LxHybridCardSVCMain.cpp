// LxHybridCardSVC: the hybrid router-card service. Without an argument it runs in the
// foreground until SIGTERM; -Service, -InstallService and -UninstallService register, install
// and remove it.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/ServiceWrapper/ServiceWrapper.h"
#include "Platform/Sys/SyncObjects.h"
#include "Server/Hybrid/Service/HybridCardService.h"
#include "Server/Hybrid/Service/HybridSite.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

// The telnet settings go to the log file object, and the version appears in the service's first
// log lines.
constexpr std::uint16_t kTelnetLogPort = 9175;
constexpr std::uint32_t kTelnetHistoryLines = 1000;
constexpr const char* kVersion = "8.3.7.30";

// Returns only after stop is set, so the service lasts as long as this call.
void RunHybridCardService(lx::Event& stop) {
  using namespace lx::hybrid;
  // The file is declared before the logger, whose callback refers to it, and so outlives it.
  CLxLogFileWithEcho file(true, kTelnetLogPort, kTelnetHistoryLines);
  file.SetFileName(GetSystemPath(kLxPathLogs, false) + "LxHybridCardSVC.log");
  file.SetLogMode(static_cast<LxLocalLogMode>(kTransactions));
  file.Open();
  // Each entry is flushed as soon as it is written, so the lines before a sudden end of the
  // process are already handed over.
  const HybridLogger log(0, [&file](int level, const std::string& text) {
    file.WriteEntry(static_cast<LxLocalLogMode>(level), "ZRK", text);
    file.Flush();
  });
  log.Log(kSystemEvents, std::string(78, '*'));
  log.Log(kSystemEvents, std::string("**  ") + kHybridServiceName + " " + kVersion);
  const std::unique_ptr<IControllerRole> role = MakeControllerRole("CHybridRouterSimO");
  const std::string partner = ReadControllerIP(ReadPartnerControllerNumber());
  {
    // The inner block destroys the service before the closing line is written and the file is
    // closed, so whatever it logs while ending still finds the file open.
    HybridCardService service(log, [&log](std::vector<HybridRouterDescriptor>& out) {
      return ReadHybridRouterDescriptors(log, out);
    }, *role, partner);
    service.Start();
    stop.Wait();
  }
  log.Log(kSystemEvents, "CLOSING the log file\n\n*****************************\n");
  file.Flush();
  file.Close(false);
}

}  // namespace

int main(int argc, char** argv) {
  // Installed, started and reported as its unit: the service's own name is no unit name.
  lx::ServiceWrapper wrapper(lx::hybrid::kHybridUnitName);
  wrapper.SetReportToEventLog(true);
  lx::Event stop(true);
  // argv + 1 leaves out the program name. The first callback runs the service and blocks on the
  // event; the second sets that event to let it return.
  return wrapper.RunCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), [&stop] { RunHybridCardService(stop); }, [&stop] { stop.Set(); },
      std::string("  ") + lx::hybrid::kHybridServiceName +
          " [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]");
}
