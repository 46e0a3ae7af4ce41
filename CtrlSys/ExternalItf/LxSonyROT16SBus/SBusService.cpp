#include "ExternalItf/LxSonyROT16SBus/SBusService.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/CrosspointModel.h"
#include "ExternalItf/LxSonyROT16SBus/R80Link.h"
#include "Platform/Service/ServingMark.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::sbus {
namespace {

constexpr std::uint16_t kLogEchoPort = 9169;
constexpr std::uint32_t kLogHistory = 1000;
constexpr const char* kLogSource = "LXSonyR80";
constexpr const char* kVersion = "8.3.7.30";

// The threads that carry out the R80s' switch requests, shared by every link.
constexpr std::size_t kTakeWorkers = 2;

// The R80 side of one opening of the controller side: one link per R80 address. The service's
// serving mark lists each application whose R80 has made its link valid, and apart those whose
// R80 did not take the link's last attempt and those whose link has not tried yet: from the
// service's start, for the first attempt waits until the controller side has opened.
class SonyLinks {
 public:
  SonyLinks(ControllerSettings controller, SbusLogSink log, std::string mapFolder)
      : m_controller(std::move(controller)),
        m_log(std::move(log)),
        m_mapFolder(std::move(mapFolder)),
        m_served(kServiceName),
        m_takes(kTakeWorkers) {}
  ~SonyLinks() {
    Stop();
    for (const std::int32_t& appId : m_untried) m_served.Remove(&appId);
  }

  // Marks each configured application as not tried yet, until its link tries (after the first
  // opening of the controller side).
  void AwaitFirstAttempts() {
    std::vector<SonyR80Params> records;
    if (!ReadSonyDBParams(&records, nullptr)) return;  // the opening reads and logs them
    for (const SonyR80Params& record : records) {
      const auto [appId, added] = m_untried.insert(record.appId);
      if (added) m_served.Add(&*appId, *appId, [] { return ServingState::kUntried; });
    }
  }

  void Start(CLX4000Crosspoints& model) {
    std::vector<SonyR80Params> records;
    if (!ReadSonyDBParams(&records, m_log)) {
      m_log(llmLxErrors, "Listen Thread - unable to get sony params");
      model.SignalStartThread();  // asked again at the next opening
      return;
    }
    model.ResetChangeQueues(records);
    for (SonyR80Params& record : records) {
      const std::uint32_t address = record.r80Addr;
      const std::int32_t appId = record.appId;
      if (!m_links.contains(address)) {  // one link per R80: the first row of an address
        auto link = std::make_unique<R80Link>(std::move(record), model, m_takes, m_controller, m_log, m_mapFolder);
        link->SetConnectionListener([this] { m_served.Look(); });
        m_links.emplace(address, std::move(link));
      }
      const auto [served, added] = m_appLinks.emplace(appId, m_links.at(address).get());
      if (added) m_served.Add(&*served, appId, [link = served->second] { return link->Serving(); });
      if (const auto untried = m_untried.find(appId); untried != m_untried.end()) m_served.Remove(&*untried);
    }
  }
  void Stop() {
    for (const auto& served : m_appLinks) m_served.Remove(&served);
    m_appLinks.clear();
    for (const auto& [address, link] : m_links) link->SetConnectionListener(nullptr);
    m_links.clear();
  }

 private:
  const ControllerSettings m_controller;
  const SbusLogSink m_log;
  const std::string m_mapFolder;
  ServedApplications m_served;
  extitf::RequestWorkers m_takes;
  std::map<std::uint32_t, std::unique_ptr<R80Link>> m_links;  // last: they end before the workers
  std::map<std::int32_t, R80Link*> m_appLinks;                // each application's link, by App_ID
  std::set<std::int32_t> m_untried;  // configured at the start; marked untried until it has a link
};

}  // namespace

void RunSBusService(Event& stop) {
  CLxLogFileWithEcho file(true, kLogEchoPort, kLogHistory, ReadEchoReach(kLogEchoFromNetworkSetting));
  const std::string logs = GetSystemPath(kLxPathLogs, false);
  file.SetFileName(logs + "LxSonyR80.log");
  file.SetLogMode(llmLxTransactions);
  file.Open();
  const SbusLogSink log = [&file](LxLocalLogMode level, const std::string& text) {
    file.WriteEntry(level, kLogSource, text);
    file.Flush();
  };
  const std::string stars(53, '*');
  log(llmLxSystemEvents, stars);
  log(llmLxSystemEvents, std::string("**  STARTING ") + kServiceName + " Service!!");
  log(llmLxSystemEvents, std::string("**  ") + kServiceName + " " + kVersion);
  log(llmLxSystemEvents, stars);

  LxControllerStateReaderWriter role(kServiceName);
  const ControllerSettings controller{0x7F000001, 9193, [&role] { return role.GetControllerActive(); }};
  SonyLinks links(controller, log, logs);
  links.AwaitFirstAttempts();
  {
    CLX4000Crosspoints crosspoints(controller, log,
                                   {[&links](CLX4000Crosspoints& model) { links.Start(model); }, [&links] { links.Stop(); }});
    stop.Wait();
  }
  log(llmLxSystemEvents, "Service Shutdown Complete");
  file.Close(false);
}

}  // namespace lx::sbus
