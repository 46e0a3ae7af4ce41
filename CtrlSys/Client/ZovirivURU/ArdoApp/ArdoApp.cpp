/*
 * Starts the router control window, reacts to what the controller connection announces, and takes
 * the objects apart again at exit. Start builds them in order of dependence: protocol clients,
 * local database, salvo manager, notification manager, two control models, configuration, then the
 * window. Announcements are posted through m_handOver and handled on the user-interface thread;
 * renewing the notification source runs on its own thread and posts its last step back the same
 * way. Posted work holds m_self, a shared slot that is cleared at exit, so late work finds null
 * and does nothing. A resynchronisation is a restart: another process is launched and this one's
 * window closes.
 */
#include "ArdoApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "ArdoLog.h"
#include "ClientPaths.h"
#include "ConnectionDlg.h"
#include "LxAppConfigInfo.h"
#include "LxControlModel.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "LxNotifyMgrObj/LxNotifyMgr.h"
#include "LxNotifyMgrObj/LxNotifyShims.h"
#include "LxSalvoMgr.h"
#include "OperatorDialogs.h"
#include "SingleInstance.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/DbSettings.h"

namespace {

using lx::ardo::BoxIcon;
using lx::ardo::Inform;

// Passed to GetClientSystemPath both for the local salvo folder and for the folder that holds
// kLocalConfigFile.
constexpr int kUserLocalPath = 14;
// InitializeControlModel's answer when it finds no user for this workstation; CreateControlModel
// turns it into a message that tells the operator which table to check.
constexpr HRESULT kNoUserForWorkstation = static_cast<HRESULT>(0x800A0BCD);
constexpr const char* kErrorCaption = "KC5300 Error";
constexpr const char* kConfigErrorCaption = "KC5300 Error: CreateConfigObject";
constexpr const char* kLocalConfigFile = "KC5300.cfg";
constexpr const char* kLostTitle = "Lost Connection to control system - reconnecting to controller...";

// Error codes are shown as signed decimals, so a failure reads as a negative number: 0x800A0BCD
// would print as -2146825267.
std::string Code(HRESULT hr) { return std::to_string(static_cast<std::int32_t>(hr)); }

void ShowError(const std::string& text) { Inform(nullptr, kErrorCaption, text); }

// The control library's warnings reach the operator like the program's own.
void ShowLibraryWarning(const std::string& caption, const std::string& text) {
  Inform(nullptr, caption, text, BoxIcon::Warning);
}

// The check is made at compile time: for a type without SetWarningPresenter the body is empty, so
// Create can use this on whatever class it makes.
template <class T>
void ShowWarningsOf(T& object) {
  if constexpr (requires { object.SetWarningPresenter(ShowLibraryWarning); }) object.SetWarningPresenter(ShowLibraryWarning);
}

// Creates a built-in object; E_OUTOFMEMORY when memory ran out.
template <class T, class I>
HRESULT Create(ComPtr<I>& out) {
  // On failure the caller's pointer keeps its old value. Exceptions other than std::bad_alloc are
  // not turned into an HRESULT and pass on to the caller.
  try {
    ComPtr<T> object = MakeComObject<T>();
    ShowWarningsOf(*object);
    out = object;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The first argument is the program's own name, which startDetached takes separately, so mid(1)
// leaves it out. The process is detached because it has to outlive this one.
void DefaultRelaunch() {
  QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
                          QDir::currentPath());
}

}  // namespace

// An empty relaunch function selects DefaultRelaunch, so m_relaunch can be called without a test.
// m_self points at this object until ExitInstance or the destructor clears it.
CArdoAppApp::CArdoAppApp(Relauncher relaunch)
    : m_handOver(std::make_unique<lx::client::UiHandOver>(
          "ArdoApp user-interface queue", [](const std::string& line) { lx::ardo::Log(llmLxErrors, line); })),
      m_relaunch(relaunch ? std::move(relaunch) : Relauncher(DefaultRelaunch)),
      m_self(std::make_shared<CArdoAppApp*>(this)) {
  // Captures the shared slot instead of this, because the callback may run after the object has
  // gone.
  m_handOver->SetResync([self = m_self] {
    if (CArdoAppApp* app = *self) app->OnHandOverDropped();
  });
}

CArdoAppApp::~CArdoAppApp() {
  *m_self = nullptr;
  // The renewal thread uses this object's members, and destroying a std::thread that is still
  // joinable would terminate the program.
  JoinNotifySearch();
}

// ---- start-up ----

bool CArdoAppApp::InitInstance() {
  CConnectionDlg progress;
  progress.show();
  const bool started = Start(progress);
  progress.close();
  return started;
}

// Each creation step runs only if the one before it set its member. If CreateLocalDB fails, for
// example, m_localDb stays null, no salvo manager or notification manager is made, and the one
// test of m_notifyMgr ends the start after a single error box.
bool CArdoAppApp::Start(CConnectionDlg& progress) {
  progress.SetStatusText("Reading registry configuration information.");
  progress.StepProgress();
  // The setting is read first, so when it is zero no lock is taken and instances do not exclude
  // one another.
  if (ReadCtrlSysConfigDword("ZovirivURUSingleInstance") != 0 && IsAlreadyRunning()) {
    Inform(nullptr, "ArdoApp", "ZovirivURU is already running.\nOnly one instance is allowed.\nExiting...");
    return false;
  }
  if (ReadCtrlSysConfigDword("ZovirivURUDontUseDCOM") != 0) m_dcomMode = false;

  progress.SetStatusText("Locating the LX4000 system.");
  progress.StepProgress();
  CreateProtocolClients();

  progress.SetStatusText("Reading LX4000 database.");
  progress.StepProgress();
  if (m_controlClient && m_notifyClient) CreateLocalDB();
  progress.StepProgress();
  if (m_localDb) CreateSalvoManager();
  progress.StepProgress();

  progress.SetStatusText("Connecting to the LX4000 update subsystem.");
  progress.StepProgress();
  if (m_salvoMgr) CreateNotifyMgr();
  if (!m_notifyMgr) return false;
  ComPtr<ILxDevNotifySink2Itf> managerSink;
  if (!m_dcomMode && SUCCEEDED(m_notifyMgr.As(managerSink))) {
    // The hop gets its target before the clients get the hop as their sink, so no notification can
    // arrive at a hop that has nowhere to pass it.
    m_notifyHop->SetDownstream(managerSink.Get());
    m_notifyClient->SetSinks(static_cast<ILxDevNotifySink2Itf*>(m_notifyHop.Get()));
    m_controlClient->SetSinks(static_cast<ILxDevNotifySink2Itf*>(m_notifyHop.Get()));
  }
  ComPtr<ILxDevNotifySource2Itf> source;
  // CreateSheet asks for this same interface without checking the result, so a manager that lacks
  // it has to stop the start here.
  if (FAILED(m_notifyMgr.As(source))) return false;

  m_xyModel = CreateControlModel();
  // The second model is tried only after the first succeeded, so a fault common to both is shown
  // to the operator once.
  if (m_xyModel) m_multiDestModel = CreateControlModel();
  if (!m_xyModel || !m_multiDestModel) return false;

  progress.SetStatusText("Reading remote configuration.");
  progress.StepProgress();
  CreateConfigObject();
  // The steps below use m_config without a test, and CreateSheet needs the title that ComposeTitle
  // puts together.
  if (!m_config) return false;
  ApplyDefaultDestination();
  ComposeTitle();
  CreateSheet();
  return true;
}

// Without a private folder for the lock the rule cannot be kept: the instance runs, and says so.
bool CArdoAppApp::IsAlreadyRunning() {
  const std::string path = lx::ardo::SingleInstanceLockPath();
  if (path.empty()) {
    lx::ardo::Log(llmLxWarnings, "No private folder for the single-instance lock: the rule is not kept.");
    return false;
  }
  auto lock = std::make_unique<QLockFile>(QString::fromStdString(path));
  // An age limit would let a second instance take over the lock of a first one that has simply
  // been running for a long time.
  lock->setStaleLockTime(0);
  // Does not wait: a lock that cannot be had at once counts as another instance running.
  if (!lock->tryLock(0)) return true;
  m_singleInstance = std::move(lock);
  return false;
}

// Two separate connections are made, but only the control client reports to this object, so the
// lost and restored messages speak of that connection and not of the notification one.
void CArdoAppApp::CreateProtocolClients() {
  m_controlClient = std::make_unique<CEECPProtocolClient>(true);
  m_notifyClient = std::make_unique<CEECPProtocolClient>(true);
  m_controlClient->SetSocketClient(this);
}

void CArdoAppApp::CreateLocalDB() {
  // Checked before the database object is made, so that the operator reads the actual problem
  // instead of a bare HRESULT.
  if (const std::string problem = lx::CatalogReadProblem(lx::GetDbSettings()); !problem.empty()) {
    return ShowError(problem);
  }
  ComPtr<ILxLocalDB6Itf> db;
  if (const HRESULT hr = Create<CLxLocalDB>(db); FAILED(hr)) {
    return ShowError("Create LocalDB: CoCreateInstance failed, HRESULT = " + Code(hr));
  }
  if (const HRESULT hr = db->InitializeDB(); FAILED(hr)) {
    return ShowError("Create LocalDB: Initialize failed, HRESULT = " + Code(hr));
  }
  // Set only after InitializeDB succeeded; the other steps take a non-null m_localDb to mean a
  // database that is ready for use.
  m_localDb = db;
}

void CArdoAppApp::CreateSalvoManager() {
  ComPtr<ILxSalvoMgr3Itf> salvoMgr;
  if (const HRESULT hr = Create<CLxSalvoMgr>(salvoMgr); FAILED(hr)) {
    return ShowError("Create Salvo Manager: CoCreateInstance failed, HRESULT = " + Code(hr));
  }
  // Kept in a member because CreateSheet later hands the same folder to the window.
  m_salvoPath = lx::kc5300::GetClientSystemPath(kUserLocalPath, IsPredecessorProduct());
  salvoMgr->SetLocalSalvoPath(m_salvoPath);
  m_salvoMgr = salvoMgr;
}

void CArdoAppApp::CreateNotifyMgr() {
  ComPtr<ILxNotifyMgr2Itf> manager;
  ComPtr<ILxDevNotifyShim2Itf> devShim;
  ComPtr<ILxRtrNotifyShim4Itf> rtrShim;
  // The first failure stops the chain and stays in hr, so the message below reports the step that
  // went wrong.
  HRESULT hr = Create<CLxNotifyMgr>(manager);
  if (SUCCEEDED(hr)) hr = Create<CLxDllDevNotifyShim>(devShim);
  if (SUCCEEDED(hr)) hr = Create<CLxDllRtrNotifyShim>(rtrShim);
  if (FAILED(hr)) return ShowError("Create LxNotifyMgr: CoCreateInstance failed, HRESULT = " + Code(hr));
  manager->SetDevNotifyShim(devShim.Get());
  manager->SetRtrNotifyShim(rtrShim.Get());
  if (!m_notifyClient) return ShowError("Create LxNotifyMgr: Initialize failed, HRESULT = " + Code(E_FAIL));
  // The hop stands between the notification client and the manager: the manager gets it as its
  // source, and in TCP/IP mode Start also makes it the clients' sink.
  m_notifyHop =
      MakeComObject<CUiThreadNotifyHop>(static_cast<ILxDevNotifySource2Itf*>(m_notifyClient.get()), *m_handOver);
  manager->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(m_notifyHop.Get()), 1);
  // Assigned last, so a non-null m_notifyMgr has both its shims and its source.
  m_notifyMgr = manager;
}

// Called twice by Start. Both models share the database, control client, salvo manager and
// notification manager; null means that the operator has already been told why.
ComPtr<ILxControlModel6Itf> CArdoAppApp::CreateControlModel() {
  ComPtr<ILxControlModel6Itf> model;
  if (const HRESULT hr = Create<CLxControlModel>(model); FAILED(hr)) {
    ShowError("Create Control Model: Could not create instance of ControlModel, exiting program.\n HRESULT = " + Code(hr));
    return nullptr;
  }
  const HRESULT hr = model->InitializeControlModel(m_localDb.Get(), m_controlClient.get(), m_salvoMgr.Get(),
                                                   static_cast<ILxNotifyMgr2Itf*>(m_notifyMgr.Get()));
  // Tested before FAILED, because this code has its top bit set and would otherwise get the
  // general message.
  if (hr == kNoUserForWorkstation) {
    ShowError(
        "Create Control Model: Did not initialize Control Model.\nCould not obtain User ID.\n"
        "Check that there is an entry in the LX4000 Database GUI table for the KC5300.\nExiting program.");
    return nullptr;
  }
  if (FAILED(hr)) {
    ShowError("Create Control Model: InitializeControlModel failed, exiting program.\nHRESULT = " + Code(hr));
    return nullptr;
  }
  return model;
}

// Runs a chain in which each step is tried only if the earlier ones passed; hr and failure then
// describe the step that stopped it. Success returns from inside the chain, so the box at the end
// is for failures, which leave m_config null and make Start give up.
void CArdoAppApp::CreateConfigObject() {
  ComPtr<ILxAppConfig5Info> config;
  std::int32_t status = 0;
  std::string remote;
  std::string failure;
  HRESULT hr = Create<CLxAppConfigInfo>(config);
  if (FAILED(hr)) {
    failure = "Create Config Object: Error creating configuration object, ";
  } else if (hr = config->SetLocalDB(m_localDb.Get()); FAILED(hr) || !m_localDb) {
    failure = "Create Config Object: Could not set LocalDB, ";
  } else if (hr = config->SetLocalConfigFilePath(lx::kc5300::GetClientSystemPath(kUserLocalPath, false) + kLocalConfigFile,
                                                 &status);
             FAILED(hr)) {
    failure = "Create Config Object: Could not set local configuration file path, ";
  } else if (hr = m_localDb->GetRemoteConfigFilePath(&remote); FAILED(hr) || remote.empty()) {
    failure = "Could not get remote configuration file path from database. ";
  } else if (hr = config->SetRemoteConfigFilePath(remote, &status); FAILED(hr)) {
    failure = "Could not set remote configuration file path, ";
  } else if (hr = config->InhaleConfiguration(&status); status < 0) {
    // The status decides here, not hr: a negative one means the remote file could not be read, and
    // the path is shown so that the operator can check it.
    failure = "Could not open the remote configuration file. \nFile Path: " + remote +
              "\nCould not connect to the LX4000 system.";
  } else if (SUCCEEDED(hr)) {
    m_config = config;
    return;
  }
  Inform(nullptr, kConfigErrorCaption, failure + "\nHRESULT = " + Code(hr) + "\nExiting program.", BoxIcon::Stop);
}

// Only the first model gets the default destination; if none can be read, the model is left as it
// is.
void CArdoAppApp::ApplyDefaultDestination() {
  std::int32_t destination = 0;
  if (SUCCEEDED(m_config->GetDefaultDstDeviceID(&destination))) m_xyModel->SetDestinationDeviceID(destination);
}

// In TCP/IP mode with a remote file /a/b the title becomes "KC5300 Control GUI (TCP/IP) : /a/b".
// It is kept in m_title because OnConnected puts it back after a lost connection.
void CArdoAppApp::ComposeTitle() {
  m_title = std::string("KC5300 Control GUI") + (m_dcomMode ? " (DCOM) " : " (TCP/IP) ");
  std::string remote;
  // The file as the site keeps it, not in the database's Windows form.
  if (SUCCEEDED(m_config->GetRemoteConfigFilePath(&remote)) && !remote.empty()) {
    m_title += ": " + lx::kc5300::ShownFilePath(remote);
  }
}

void CArdoAppApp::CreateSheet() {
  auto* sheet = new CControlSheet(m_title);
  // The window gets plain pointers to objects that this class owns, so it has to be deleted before
  // they are released. They are handed over before AddPages and OpenFirstPage.
  sheet->SetXYControlModel(m_xyModel.Get());
  sheet->SetMultiDestControlModel(m_multiDestModel.Get());
  sheet->SetAppConfig(m_config.Get());
  sheet->SetLocalDB(m_localDb.Get());
  sheet->SetSalvoMgr(m_salvoMgr.Get());
  sheet->SetDevControl(m_controlClient.get());
  ComPtr<ILxDevNotifySource2Itf> source;
  m_notifyMgr.As(source);
  sheet->SetNotifySource(source.Get());
  sheet->AddPages();
  sheet->SetLocalSalvoFolder(m_salvoPath);
  sheet->OpenFirstPage();
  sheet->show();
  // Set last: the reactions to announcements return at once while m_sheet is null, so nothing acts
  // on a half-built window.
  m_sheet = sheet;
}

// ---- exit ----

int CArdoAppApp::ExitInstance() {
  *m_self = nullptr;
  // Stops the control client from calling back into this object before the teardown goes further.
  if (m_controlClient) m_controlClient->SetSocketClient(nullptr);
  if (m_sheet) delete m_sheet.data();
  if (m_config) {
    std::int32_t ignored = 0;
    // Written after the window is gone and before the object is released. The result is ignored,
    // so a failed write does not hold up the exit.
    m_config->ExhaleConfiguration(&ignored);
  }
  m_config = nullptr;
  for (ComPtr<ILxControlModel6Itf>* model : {&m_xyModel, &m_multiDestModel}) {
    if (*model) (*model)->ReleaseResources();
    *model = nullptr;
  }
  m_localDb = nullptr;
  m_salvoMgr = nullptr;
  // A renewal still running would give the manager its source again.
  JoinNotifySearch();
  if (m_notifyMgr) {
    // Undoes what CreateNotifyMgr set, while the hop and the notification client still exist.
    m_notifyMgr->SetNotifySource(nullptr, 1);
    m_notifyMgr->SetDevNotifyShim(nullptr);
    m_notifyMgr->SetRtrNotifyShim(nullptr);
  }
  // Cut before the manager is released, so the hop passes nothing more to it.
  if (m_notifyHop) m_notifyHop->SetDownstream(nullptr);
  m_notifyMgr = nullptr;
  for (auto* client : {m_controlClient.get(), m_notifyClient.get()}) {
    // The clients let go of the hop before they are destroyed and before m_notifyHop gives it up.
    if (client != nullptr) client->SetSinks(nullptr);
  }
  m_controlClient.reset();
  m_notifyClient.reset();
  m_notifyHop = nullptr;
  // Released last, so another instance cannot start under the single-instance rule while this one
  // is still closing down. After Resynchronise it is already empty and this does nothing.
  m_singleInstance.reset();
  return 0;
}

// ---- what the control connection announces ----

void CArdoAppApp::OnUiThread(void (CArdoAppApp::*reaction)()) {
  // The slot is read when the work runs, not when it is posted, so an exit in between is noticed.
  m_handOver->Post([self = m_self, reaction] {
    if (CArdoAppApp* app = *self) (app->*reaction)();
  });
}

// What was dropped is not known, so the present state decides. No connection is treated as a loss;
// a connection while m_connectionLost is set is treated as a return; otherwise the pages are
// refreshed and the notification source is renewed.
void CArdoAppApp::OnHandOverDropped() {
  if (!m_sheet || !m_controlClient) return;
  if (!m_controlClient->IsConnected()) return OnConnectionLost();
  if (m_connectionLost) return OnConnected();
  RefreshPages();
  RenewNotifySource();
}

void CArdoAppApp::ConnectionLost() { OnUiThread(&CArdoAppApp::OnConnectionLost); }
void CArdoAppApp::ConnectionMade() { OnUiThread(&CArdoAppApp::OnConnected); }
void CArdoAppApp::DatabaseChanged() { OnUiThread(&CArdoAppApp::OnDatabaseChanged); }
void CArdoAppApp::MnemonicsChanged() { OnUiThread(&CArdoAppApp::OnMnemonicsChanged); }

void CArdoAppApp::OnConnectionLost() {
  if (!m_sheet) return;
  m_sheet->setWindowTitle(kLostTitle);
  // Remembered so that OnConnected asks about resynchronising only after a loss.
  m_connectionLost = true;
  lx::ardo::Log(llmLxWarnings, "Lost the connection to the control system.");
}

void CArdoAppApp::OnConnected() {
  if (!m_sheet) return;
  lx::ardo::Log(llmLxWarnings, "The connection to the control system is back.");
  if (m_connectionLost &&
      lx::ardo::AskYesNo(m_sheet, "Control System Connected",
                         "Connection to the router control system has been reestablished.  This application should "
                         "resynchronize with the system database.  Should we do so now?")) {
    Resynchronise();
  }
  // Done whatever the answer was: after a no, this window stays and needs its registrations at the
  // controller again.
  RenewNotifySource();
  // Tested again because the window may have gone while the question was open.
  if (m_sheet) m_sheet->setWindowTitle(QString::fromStdString(m_title));
}

// The notification connection finds the controller on its own schedule; it is asked to look now,
// so that the registrations reach the controller that just came back. The search blocks while the
// controller is away, and each registration waits for the controller's answer (which a controller
// still starting is slow to give): both run beside the user-interface thread, which keeps painting
// and answering the operator, and which has the tallies ask again once they are done.
void CArdoAppApp::RenewNotifySource() {
  if (!m_notifyMgr || !m_notifyClient || !m_notifyHop) return;
  if (m_notifySearching) return;  // the running renewal has the tallies ask when it ends
  // The previous thread has finished its renewal but may still be joinable, and assigning to a
  // joinable std::thread terminates the program.
  JoinNotifySearch();
  m_notifySearching = true;
  // The manager and the hop are captured as counted pointers, but the client and this are plain
  // ones, so JoinNotifySearch has to run before the client is reset or this object is destroyed.
  m_notifySearch = std::thread([this, client = m_notifyClient.get(), manager = m_notifyMgr, hop = m_notifyHop,
                                self = m_self] {
    if (!client->IsConnected()) client->Connect();
    manager->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(hop.Get()), 1);
    // Cleared before posting: if the post is dropped, the resync finds no renewal marked as
    // running and can start another.
    m_notifySearching = false;
    // A hand-over that is dropped is made good by the resync, which renews the source too.
    m_handOver->Post([self] {
      if (CArdoAppApp* app = *self) app->AskRoutersAgain();
    });
  });
}

// A change made before the registrations reached the controller is told to no one, so once they
// stand the tallies ask the routers again.
void CArdoAppApp::AskRoutersAgain() {
  for (ILxControlModel6Itf* model : {m_xyModel.Get(), m_multiDestModel.Get()}) {
    if (model != nullptr) model->BroadcastEvent(cmcLxDstDeviceChangedEvent);
  }
}

// Does nothing if no thread was started or it was already joined; otherwise the calling thread
// waits until the connection attempt and the registrations have ended.
void CArdoAppApp::JoinNotifySearch() {
  if (m_notifySearch.joinable()) m_notifySearch.join();
}

// Before the main window exists the start-up is still reading the database: nothing to redo.
void CArdoAppApp::OnDatabaseChanged() {
  if (!m_sheet) return;
  Inform(m_sheet, "Control System Database Changed",
         "The router configuration database has been changed.  This application must resynchronize with the "
         "system database.  Should we do so now?");
  Resynchronise();
}

void CArdoAppApp::OnMnemonicsChanged() {
  if (!m_sheet) return;
  // The database hears of the change before the pages are refreshed, so that they do not fill up
  // again with the old names.
  if (m_localDb) m_localDb->NotifyMnemonicChange();
  RefreshPages();
}

// Uses both models and the window without a test. Callers check m_sheet first, and the window is
// made only after both models exist.
void CArdoAppApp::RefreshPages() {
  for (ILxControlModel6Itf* model : {m_xyModel.Get(), m_multiDestModel.Get()}) {
    for (LxControlModelEventEnum event :
         {cmcLxMnemonicsChanged, cmcLxSelectionModeChangedEvent, cmcLxDevicePresetChangedEvent}) {
      model->BroadcastEvent(event);
    }
  }
  m_multiDestModel->BroadcastEvent(cmcLxSrcDeviceChangedEvent);
  m_sheet->UserCategoryPage()->RefreshPanels();
}

void CArdoAppApp::Resynchronise() {
  // Given up before the relaunch; otherwise the new process could find the lock still held, report
  // that the program is already running and exit.
  m_singleInstance.reset();
  m_relaunch();
  // Closed once the event that asked for the resync is done (a call queued on this thread).
  if (m_sheet) {
    QMetaObject::invokeMethod(m_sheet, [sheet = m_sheet] { if (sheet) sheet->close(); }, Qt::QueuedConnection);
  }
}
