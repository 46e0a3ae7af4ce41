/*
 * Runs the service from opening its log to the ordered shut-down. It waits until the control
 * database answers, builds one controller link for each App ID found and hands raw pointers to
 * those links to the TCP server. While the server listens, a watch keeps the serving mark up to
 * date and the thread blocks on the stop event. Lifetimes are nested: the log file outlives the
 * links, and the links outlive both the server and the watch, so the tear-down runs in the reverse
 * order.
 */
#include "ExternalItf/NativeProtocol/NpService.h"

#include <chrono>
#include <map>
#include <memory>
#include <sstream>

#include "ExternalItf/NativeProtocol/NpController.h"
#include "ExternalItf/NativeProtocol/NpServer.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Service/ServingMark.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::np {
namespace {

constexpr std::uint16_t kLogEchoPort = 9176;
constexpr std::uint32_t kLogHistory = 1000;
constexpr std::uint32_t kDatabaseRetryMs = 5000;
constexpr const char* kApplicationQuery =
    "select App_ID, App_ControlPoint from App where App_Name = 'QVX_NP' or App_Type = 8";

// Gives a pointer as text for the log; a link's initializing and shut-down lines show the same
// address and can be matched by it.
std::string Address(const void* object) {
  std::ostringstream text;
  text << object;
  return text.str();
}

// Starts from the defaults and replaces a value only when the configured one is usable: a port of
// 0 or 70000 leaves 12345 in place, and an empty address leaves 0.0.0.0. The idle limit is not
// configurable here.
NpServerSettings ReadServerSettings() {
  NpServerSettings settings;
  if (std::string address = ReadCtrlSysConfigString(kListenAddressSetting); !address.empty()) {
    settings.listenAddress = std::move(address);
  }
  if (const std::uint32_t port = ReadCtrlSysConfigDword(kPortSetting); port > 0 && port < 65536) {
    settings.port = static_cast<std::uint16_t>(port);
  }
  settings.clockSettable = ReadCtrlSysConfigDword(kSetsClockSetting) != 0;
  return settings;
}

// The applications, once the database answers (asked again every 5 s until then); nothing when
// stopped meanwhile.
std::optional<LxIntTable> ReadApplications(Event& stop, const NpAppLogSink& log) {
  log(0, llmLxSystemEvents, "Waiting for SQL to come online...");
  const auto started = std::chrono::steady_clock::now();
  for (bool told = false;; told = true) {
    LxIntTable rows;
    const LxStatus status = CLxDbUtils::ReadIntTable(nullptr, kApplicationQuery, 2, &rows);
    // An empty record set is an answer too: it returns a table without rows, so the caller reports
    // that no application is configured instead of waiting on.
    if (status == sLxSuccess || status == sLxEmptyRecordSet) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      log(0, llmLxSystemEvents, "SQL Online (wait " + std::to_string(waited.count()) + "ms)");
      return rows;
    }
    // Only the first failed attempt is logged, so a long outage does not fill the log.
    if (!told) log(0, llmLxWarnings, "The control database does not answer (status " + std::to_string(status) + "); asking again every 5 s");
    if (stop.Wait(kDatabaseRetryMs)) return std::nullopt;
  }
}

// Keeps the service's mark, while the server listens, of each application whose link serves.
class ServingWatch {
 public:
  // Keeps a reference to the map, so the map must outlive the watch and hold the same links from
  // Start to Stop.
  explicit ServingWatch(const std::map<std::int32_t, std::unique_ptr<NpController>>& links)
      : m_links(links), m_served(kProgramName) {}
  void Start() {
    for (const auto& [id, link] : m_links) {
      link->SetServingListener([this] { m_served.Look(); });
      m_served.Add(link.get(), id, [controller = link.get()] { return ServedApplications::ServesIf(controller->Serving()); });
    }
  }
  // Before the server and the links go.
  void Stop() {
    for (const auto& [id, link] : m_links) {
      // The links live longer than the watch, so a listener left in place would call into a
      // destroyed object.
      link->SetServingListener(nullptr);
      m_served.Remove(link.get());
    }
  }

 private:
  const std::map<std::int32_t, std::unique_ptr<NpController>>& m_links;
  ServedApplications m_served;
};

}  // namespace

bool RunNativeProtocolService(Event& stop) {
  CLxLogFileWithEcho file(true, kLogEchoPort, kLogHistory, ReadEchoReach(kLogEchoFromNetworkSetting));
  file.SetFileName(GetSystemPath(kLxPathLogs, false) + "LxExternalNP.log");
  file.SetLogMode(llmLxAllEvents);
  file.Open();
  // App ID 0 stands for the service itself. The sink refers to the file by reference, so
  // everything that holds a copy must be gone before the file is.
  const NpAppLogSink log = [&file](std::int32_t appId, LxLocalLogMode level, const std::string& text) {
    file.WriteEntry(level, appId == 0 ? "NP Server " : "NP App ID " + std::to_string(appId), text);
    file.Flush();
  };
  log(0, llmLxSystemEvents, "**********    LxNPExternal Service Starting    **********");

  std::map<std::int32_t, std::unique_ptr<NpController>> links;  // by App ID
  if (const std::optional<LxIntTable> rows = ReadApplications(stop, log)) {
    int position = 0;
    for (const std::vector<std::int32_t>& row : *rows) {
      const NpApplication application{row[0], row[1], position++};
      auto link = std::make_unique<NpController>(
          application, [log, id = application.appId](LxLocalLogMode level, const std::string& text) { log(id, level, text); });
      log(application.appId, llmLxSystemEvents,
          "Native Protocol App initializing as ID " + std::to_string(application.appId) + " on control point ID " +
              std::to_string(application.controlPointId) + "   " + Address(link.get()));
      // A row repeating an App ID leaves the first link in place; its position number is used up
      // all the same.
      links.emplace(application.appId, std::move(link));
    }
  }

  std::unique_ptr<NpServer> server;
  bool listened = true;
  // Without links nothing listens and the result stays true, so an empty configuration does not
  // count as a failure.
  if (!links.empty()) {
    std::vector<NpController*> served;
    for (const auto& [id, link] : links) served.push_back(link.get());
    server = std::make_unique<NpServer>(served, ReadServerSettings(), log);
    listened = server->Start();
    if (listened) {
      ServingWatch watch(links);
      watch.Start();
      stop.Wait();
      watch.Stop();
    } else {
      log(0, llmLxErrors, "Native Protocol service stopping: the server cannot listen.");
    }
  } else if (!stop.IsSet()) {
    log(0, llmLxSystemEvents,
        "Native Protocol App stopping: No QVX_NP name entries or QVX NP Interafce type entries in Apps table.");
  }

  // The connections first, then the links, application by application in App ID order.
  server.reset();
  for (auto& [id, link] : links) {
    log(id, llmLxSystemEvents, "Service Shutdown: NP Object " + Address(link.get()) + "  AppID " + std::to_string(id));
    link.reset();
  }
  log(0, llmLxSystemEvents, "**********    Service Shutdown Complete    **********");
  return listened;
}

}  // namespace lx::np
