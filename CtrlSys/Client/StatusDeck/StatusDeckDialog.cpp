/*
 * Runs the status window from connection to shutdown. Start creates the client and the local
 * database, then ReloadConfiguration finds, fetches and parses the display file, builds the board,
 * registers a sink and reads the initial status. Calls from the client's thread are posted through
 * m_handOver, so the configuration, grid and flags are touched on the user-interface thread only.
 * Dropped posts mark the window stale until the status has been read again, and fatal errors go
 * through Fail, which closes the window.
 */
#include "StatusDeckDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "AboutDialogs.h"
#include "DisplayFileLocation.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Sys/ComputerName.h"
#include "ControllerFile.h"
#include "StatusDeckLog.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "WindowPosition.h"

namespace lx::statusdeck {

namespace {

constexpr const char* kInitErrorCaption = "KC5390 Initialization Error";
constexpr int kTitleLimit = 80;
constexpr int kMargin = 7;
// Tall enough for the title and a dozen destinations under the header row.
constexpr int kDefaultHeight = 450;

const std::string kNoPathMessage = std::string("Could not get path to a Configuration file from database.\n") +
                                   "Check that the GUI Table has been configured for an KC5390 file.\n" + "Exiting...";

}  // namespace

// The device notification sink of one registration: its events go to the user-interface
// thread, where only the sink registered now is heard.
class StatusDeckDialog::Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  explicit Sink(StatusDeckDialog* dialog) : m_dialog(dialog) {}

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override {
    if (status != nullptr) *status = sLxSuccess;
    // The posted work holds a reference to the sink, so the sink outlives its cancellation while
    // events are queued. That also keeps its address from being reused, on which the comparison in
    // OnDeviceEvents relies. The events are copied, as the caller's list may be gone by then.
    const ComPtr<Sink> self(this);
    m_dialog->m_handOver.Post([self, events] { self->m_dialog->OnDeviceEvents(self.Get(), events); });
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    if (status != nullptr) *status = sLxSuccess;
    return S_OK;
  }

 private:
  StatusDeckDialog* const m_dialog;
};

StatusDeckServices StatusDeckServices::Defaults() {
  StatusDeckServices s;
  s.makeClient = [] { return std::make_unique<CEECPProtocolClient>(true); };
  s.makeLocalDB = [](Prompts& prompts) -> ComPtr<ILxLocalDB6Itf> {
    ComPtr<CLxLocalDB> db = MakeComObject<CLxLocalDB>();
    if (const HRESULT hr = db->InitializeDB(); FAILED(hr)) {
      prompts.Tell(nullptr, Prompts::Icon::None, "KC5390 Error",
                   "Create LocalDB: Initialize failed, HRESULT = " + std::to_string(static_cast<std::int32_t>(hr)));
      // Start goes on with a null database; the path lookup then finds nothing, and
      // LoadConfiguration ends the start.
      return nullptr;
    }
    return db;
  };
  s.prompts = std::make_shared<MessageBoxPrompts>();
  // The first argument is the program's own name, which startDetached is given separately.
  s.relaunch = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)); };
  s.computerName = GetComputerName();
  return s;
}

// The board keeps references to the configuration and the grid, so both members must stay declared
// before it.
StatusDeckDialog::StatusDeckDialog(StatusDeckServices services, QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_title(new QLabel(this)),
      m_grid(new StatusGrid(this)),
      m_board(m_config, *m_grid),
      m_handOver("StatusDeck user-interface queue", [](const std::string& line) { Log(llmLxErrors, line); }) {
  m_handOver.SetResync([this] { MarkStaleAndReadAgain(); });
  setWindowTitle("KC5390 StatusDeck");
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(m_title);
  layout->addWidget(m_grid, 1);
  resize(720, kDefaultHeight);
}

// The sink is cancelled while the client still exists, and the window is detached from the client
// before the client is destroyed, so that no announcement reaches a half-destroyed window.
StatusDeckDialog::~StatusDeckDialog() {
  CancelNotifications();
  if (m_client) m_client->SetSocketClient(nullptr);
  m_client.reset();
}

QString StatusDeckDialog::Title() const { return m_title->text(); }

bool StatusDeckDialog::Start() {
  m_client = m_services.makeClient ? m_services.makeClient() : nullptr;
  if (m_client) m_client->SetSocketClient(this);  // the first connection is not announced
  m_db = m_services.makeLocalDB(*m_services.prompts);
  if (!m_client) {
    Fail(nullptr, "Could not attach to LX4000 control interfaces.  Exiting...");
    return false;
  }
  ReloadConfiguration();
  // ReloadConfiguration returns nothing; m_failed tells whether it closed the window.
  if (m_failed) return false;
  RestoreWindowPosition();
  // The limits are tested once the grid is already filled. They count entries, not distinct
  // values: a device on two lines counts twice, as does a level named twice.
  if (m_config.destinations.size() > kMaxDestinationEntries) {
    Fail(this, "Configuration file maximum number of devices exceeded");
    return false;
  }
  if (!m_config.primaryLevelLayout && m_config.levels.size() > kMaxLevelEntries) {
    Fail(this, "Configuration file maximum number of levels exceeded");
    return false;
  }
  return true;
}

// The operator reads the message before the window closes. The flag stays set, which ends Start
// and stops later status reads.
void StatusDeckDialog::Fail(QWidget* owner, const std::string& text) {
  m_services.prompts->Tell(owner, Prompts::Icon::Stop, kInitErrorCaption, text);
  m_failed = true;
  accept();
}

// The old sink is dropped before the tables are emptied, so that events still queued from it
// cannot be applied to the new grid.
void StatusDeckDialog::ReloadConfiguration() {
  CancelNotifications();
  m_config.ClearTables();
  m_filePath.clear();
  if (!LoadConfiguration()) return;
  m_board.SetLocalDB(m_db.Get());
  m_board.Build();
  m_stale = false;  // the status is read afresh below
  m_title->setText(QString::fromStdString(m_config.title).left(kTitleLimit));
  UpdateCaption();
  // Registration comes before the status is read, so that a change between the two is still
  // reported. The other way round it would go unseen until the next change of that cell.
  RegisterForNotifications();
  if (!m_board.FillInitialStatus(*m_client)) {
    m_services.prompts->Tell(this, Prompts::Icon::None, "KC5390 Error", "Failed to get initial XPT status from LxControl");
    Fail(nullptr, "Could not attach to LX4000 system.  Exiting...");
  }
}

// Only a missing path or a file that is absent or empty makes this fail; bad lines are shown one
// by one and loading continues.
bool StatusDeckDialog::LoadConfiguration() {
  const std::optional<std::string> path = FindDisplayFilePath(m_db.Get(), m_services.computerName);
  if (!path) {
    Fail(this, kNoPathMessage);
    return false;
  }
  m_filePath = *path;
  std::vector<std::uint8_t> bytes;
  if (!lx::client::GetControllerFile(*m_client, m_filePath, bytes) || bytes.empty()) {
    Fail(this, "Configuration file '" + m_filePath + "' not found.");
    return false;
  }
  ParseDisplayFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), m_config,
                   [this](const std::string& message) {
                     m_services.prompts->Tell(nullptr, Prompts::Icon::Warning, "Remote Config File Error", message);
                   });
  return true;
}

// Any status but full success, partial success included, is logged and shown, but the sink stays
// in place for the destinations that were accepted.
void StatusDeckDialog::RegisterForNotifications() {
  m_sink = MakeComObject<Sink>(this);
  LxStatus status = sLxFailed;
  m_client->DevRegisterNotify(m_sink.Get(), m_board.NotificationRequests(), &status);
  if (status == sLxSuccess) return;
  Log(llmLxWarnings, "Not every destination's notifications were registered (status " + std::to_string(status) + ").");
  m_services.prompts->Tell(this, Prompts::Icon::Warning, "KC5390 Error", kRegistrationRefused);
}

// A registration that a reload replaces is cancelled first: the client then no longer calls it.
void StatusDeckDialog::CancelNotifications() {
  if (!m_sink || !m_client) return;
  LxStatus status = sLxFailed;
  m_client->DevCancelNotify(m_sink.Get(), &status);
  m_sink = nullptr;
}

void StatusDeckDialog::OnDeviceEvents(const Sink* from, const std::vector<LxDevNotifyData>& events) {
  if (from == m_sink.Get()) m_board.Apply(events);
}

void StatusDeckDialog::UpdateCaption() {
  // The file is named as the site keeps it, not in the controller's Windows form.
  m_caption = "KC5390 Status Deck:  (TCP/IP) " + ToLinuxPath(m_filePath).value_or(m_filePath);
  // While the connection is down the new caption is only stored, so that the lost-connection text
  // stays in the title bar.
  if (!m_connectionLost || m_client->IsConnected()) ShowCaption();
}

void StatusDeckDialog::ShowCaption() { setWindowTitle(m_stale ? kStaleCaption : QString::fromStdString(m_caption)); }

// Dropped notifications leave cells that may show what is no longer so: the window says so at
// once, and the status is read again once that is on screen.
void StatusDeckDialog::MarkStaleAndReadAgain() {
  m_stale = true;
  if (!m_connectionLost) ShowCaption();
  QTimer::singleShot(0, this, [this] { ReadStatusAgain(); });
}

// A dropped announcement of the connection is made good here too. While the controller is away
// the mark stays; the new start after it comes back reads everything afresh.
void StatusDeckDialog::ReadStatusAgain() {
  if (!m_client || m_failed) return;
  if (!m_client->IsConnected()) return OnConnectionLost();
  if (m_connectionLost) return OnConnectionMade();
  if (!m_board.FillInitialStatus(*m_client)) {
    Log(llmLxErrors, "The status could not be read again after dropped notifications; the window stays marked.");
    return;
  }
  m_stale = false;
  ShowCaption();
}

void StatusDeckDialog::ConnectionLost() {
  m_handOver.Post([this] { OnConnectionLost(); });
}

void StatusDeckDialog::ConnectionMade() {
  m_handOver.Post([this] { OnConnectionMade(); });
}

void StatusDeckDialog::DatabaseChanged() {
  m_handOver.Post([this] {
    // The local database is opened afresh before the reload, which reads the path, names and
    // levels from it.
    if (m_db) m_db->InitializeDB();
    ReloadConfiguration();
  });
}

void StatusDeckDialog::MnemonicsChanged() {
  m_handOver.Post([this] {
    // The names stand in the grid as plain text, so a mnemonic change needs a full rebuild to
    // show.
    if (m_db) m_db->NotifyMnemonicChange();
    ReloadConfiguration();
  });
}

// The flag is not cleared again in this window: if the operator declines the restart, the offer
// returns with the next announcement of a connection.
void StatusDeckDialog::OnConnectionLost() {
  setWindowTitle(kLostConnectionCaption);
  m_connectionLost = true;
}

void StatusDeckDialog::OnConnectionMade() {
  ShowCaption();
  if (!m_connectionLost) return;
  const bool resync = m_services.prompts->AskYesNo(
      this, "LX4000 Status",
      "Connection to the LX4000 has been reestablished.  This application should resynchronize with the LX4000 "
      "system.  Should we do so now?");
  if (!resync) return;
  // The new process is started before this one closes its window; it gets the same command line.
  m_services.relaunch();
  reject();
}

// Closing by accept or reject also passes through here. The position is saved first, because
// QDialog::done hides the window and SaveWindowPosition skips a hidden one.
void StatusDeckDialog::done(int result) {
  SaveWindowPosition();
  QDialog::done(result);
}

void StatusDeckDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QApplication::beep();  // the window has no default button
    return;
  }
  QDialog::keyPressEvent(event);
}

void StatusDeckDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction("&Obtaining Technical Support...", this, &StatusDeckDialog::ShowSupport);
  menu.addAction("&About StatusDeck...", this, &StatusDeckDialog::ShowAbout);
  menu.exec(event->globalPos());
}

void StatusDeckDialog::ShowAbout() {
  std::string version;
  CModuleVersionInfo().GetFileVersion(version);
  AboutDialog(kProductName, version, nullptr).exec();
}

void StatusDeckDialog::ShowSupport() { SupportDialog(this).exec(); }

void StatusDeckDialog::RestoreWindowPosition() {
  const std::optional<lx::client::WindowEdges> rect = lx::client::ReadWindowEdges(kWindowPositionSubkey);
  // A stored rectangle without width or height is ignored, and the constructor's size remains.
  if (!rect || rect->right == rect->left || rect->bottom == rect->top) return;
  setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void StatusDeckDialog::SaveWindowPosition() {
  // A window that never appeared, as after a failed start, leaves the stored position untouched.
  if (!isVisible()) return;
  // A minimized window is saved with the geometry it returns to when restored.
  const QRect r = isMinimized() ? normalGeometry() : geometry();
  // The edges are left plus width and top plus height, because QRect's right() and bottom() lie
  // one less. Left 100 and width 720 store 820, from which RestoreWindowPosition gets 720 back;
  // with right() the window would shrink by a pixel each time.
  lx::client::WriteWindowEdges(kWindowPositionSubkey, {r.left(), r.left() + r.width(), r.top(), r.top() + r.height()});
}

}  // namespace lx::statusdeck
