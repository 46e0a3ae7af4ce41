/*
 * Builds the main window around one document and its views, and keeps the menus and tool bar in
 * step with the active view. Activation runs from the area's signal through ViewActivated to
 * ShowMenus, which records the view in m_menuView, updates the tool bar and refills the menu bar.
 * Document changes reach the views' DocumentChanged through the SetViewsChanged callback. The
 * constructor's order counts: the shared actions must exist before AddView, which puts them into
 * the views' own menus.
 */
#include "OmniDiag/App/DiagMainWindow.h"

#include <algorithm>

#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "Utilities/MdiWindows/MdiWindows.h"
#include "OmniDiag/App/DiagDialogs.h"
#include "Platform/Display/LockKeys.h"

namespace lx::omnidiag {

namespace {

constexpr int kLockPollMs = 250;
// In the order of the on[] array in ShowLockKeys; in lower case they are also the labels' object
// names.
const char* const kLockTexts[] = {"CAP", "NUM", "SCRL"};

}  // namespace

DiagMainWindow::DiagMainWindow(IMessageSink& sink, const std::optional<DiagConnection>& line,
                               QWidget* parent)
    : QMainWindow(parent), m_document(sink), m_area(new QMdiArea(this)) {
  if (line) m_document.Port().OpenDevice(line->devicePath, line->port, line->baud);
  setWindowTitle(kProductName);
  // A view whose frame grew past a small window's area is scrolled to, not cut off.
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_area);
  m_exit = new QAction("E&xit", this);
  connect(m_exit, &QAction::triggered, this, &QWidget::close);
  m_printSetupItem = new QAction("P&rint Setup...", this);
  connect(m_printSetupItem, &QAction::triggered, this, [this] { m_printSetup.Choose(this); });
  m_file = new QMenu("&File", this);
  m_file->addAction(m_printSetupItem);
  m_file->addSeparator();
  m_file->addAction(m_exit);
  m_window = new QMenu("&Window", this);
  lx::mdi::AddArrangeActions(*m_window, *m_area);
  m_setup = new QAction("&Setup...", this);
  connect(m_setup, &QAction::triggered, this, [this] { SerialSettings(); });
  m_communications = new QMenu("&Communications", this);
  m_communications->addAction(m_setup);
  m_help = new QMenu("&Help", this);
  m_help->addAction("&Contents", this,
                    [this] { ShowHelpPage(*m_sink, m_openUrl, kHelpFolder, kContentsPage); });
  m_help->addAction("&Using Help", this,
                    [this] { ShowHelpPage(*m_sink, m_openUrl, kHelpFolder, kUsingHelpPage); });
  m_help->addSeparator();
  m_help->addAction("&Obtaining Technical Support", this, [this] { ShowTechnicalSupport(this); });
  m_help->addAction("&About OmniDiag...", this, [this] { ShowAbout(this); });
  BuildToolBar();
  BuildStatusBar();

  // The menu actions above read m_sink only when triggered, so it may still be null while they are
  // being connected.
  m_sink = &sink;
  m_status = AddView(new StatusMessagesView(m_document, sink), true);
  m_configuration = AddView(new ConfigurationView(m_document, sink), false);
  m_flash = AddView(new FlashView(m_document, sink), true);
  m_connections = AddView(new ConnectionsView(m_document, sink), true);
  m_scrambleMap = AddView(new ScrambleMapView(m_document, sink), true);
  m_monitors = AddView(new MonitorsView(m_document, sink), true);
  m_systemStatus = AddView(new SystemStatusView(m_document, sink), true);
  m_portTypes = AddView(new PortTypesView(m_document, sink), true);
  // Counts the visible frames before and after the views react. For example, 3 before and 8 after
  // lines the icons up again; an unchanged or smaller count leaves the operator's arrangement
  // alone.
  m_document.SetViewsChanged([this] {
    const auto shown = [this] {
      const QList<QMdiSubWindow*> frames = m_area->subWindowList();
      return std::count_if(frames.begin(), frames.end(), [](QMdiSubWindow* f) { return f->isVisible(); });
    };
    const auto before = shown();
    for (DiagView* view : m_views) view->DocumentChanged();
    // The views that became available go beside the other icons, not under them.
    if (shown() > before) lx::mdi::ArrangeIcons(*m_area);
  });
  // Connected after the views are added, so activations signalled while they are added do not
  // reach ViewActivated.
  connect(m_area, &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow* frame) { ViewActivated(frame); });
  for (DiagView* view : m_views) view->DocumentChanged();
  m_area->setActiveSubWindow(m_configuration->Frame());
  // Called directly, so the menu bar is filled without waiting for an activation signal.
  ShowMenus(m_configuration);
  resize(1100, 760);
}

void DiagMainWindow::BuildToolBar() {
  m_toolBar = addToolBar("Standard");
  m_toolBar->setObjectName("toolBar");
  const std::tuple<const char*, QStyle::StandardPixmap, QString> buttons[] = {
      {"document-open", QStyle::SP_DialogOpenButton, "&Open..."},
      {"document-save", QStyle::SP_DialogSaveButton, "&Save"},
      {"document-print", QStyle::SP_FileIcon, "&Print Report (.TXT format)"}};
  for (const auto& [theme, fallback, item] : buttons) {
    const QIcon icon = QIcon::fromTheme(theme, style()->standardIcon(fallback));
    QAction* button = m_toolBar->addAction(icon, QString(item).remove('&'));
    // The item text is copied into the handler because the array ends with this function. The
    // action is looked up at each press, so the button follows whichever view's menus are shown.
    connect(button, &QAction::triggered, this, [this, item = item] {
      if (QAction* action = ActiveViewItem(item)) action->trigger();
    });
    m_viewButtons.emplace_back(button, item);
  }
  m_toolBar->addSeparator();
  m_toolBar->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), "About", this,
                       [this] { ShowAbout(this); });
  m_viewMenu = new QMenu("&View", this);
  QAction* toolBar = m_toolBar->toggleViewAction();
  toolBar->setText("&Toolbar");
  m_viewMenu->addAction(toolBar);
  QAction* status = m_viewMenu->addAction("&Status Bar");
  status->setCheckable(true);
  status->setChecked(true);
  connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
}

void DiagMainWindow::BuildStatusBar() {
  for (int i = 0; i < 3; ++i) {
    m_locks[i] = new QLabel(this);
    m_locks[i]->setObjectName(QString(kLockTexts[i]).toLower());
    // Sized for the longest text, so a label keeps its width when it goes blank and its neighbours
    // do not shift.
    m_locks[i]->setMinimumWidth(m_locks[i]->fontMetrics().horizontalAdvance("SCRL") + 8);
    m_locks[i]->setAlignment(Qt::AlignCenter);
    statusBar()->addPermanentWidget(m_locks[i]);
  }
  statusBar()->showMessage("Ready");
  connect(&m_lockTimer, &QTimer::timeout, this, [this] { ShowLockKeys(); });
  m_lockTimer.start(kLockPollMs);
  ShowLockKeys();
}

void DiagMainWindow::ShowLockKeys() {
  // nativeInterface gives null when the program is not running on X11, and ReadLockKeys then gets
  // a null display. Without a result, a default LockKeyStates is shown.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const lx::LockKeyStates locks =
      lx::ReadLockKeys(x11 ? x11->display() : nullptr).value_or(lx::LockKeyStates{});
  const bool on[] = {locks.caps, locks.num, locks.scroll};
  for (int i = 0; i < 3; ++i) m_locks[i]->setText(on[i] ? kLockTexts[i] : "");
}

QAction* DiagMainWindow::ToolBarAction(const QString& text) const {
  for (QAction* action : m_toolBar->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

QAction* DiagMainWindow::ActiveViewItem(const QString& text) const {
  if (!m_menuView) return nullptr;
  for (QMenu* menu : m_menuView->Menus()) {
    // Only the File menu is searched, and the text must match exactly, ampersand and dots
    // included: "&Save" does not find "Save".
    if (menu->title() != "&File") continue;
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
  }
  return nullptr;
}

void DiagMainWindow::UpdateToolBar() {
  for (const auto& [button, item] : m_viewButtons) button->setEnabled(ActiveViewItem(item));
}

// The area and its views are children, destroyed by the base class after this class's members are
// gone. Cutting both paths first keeps a late activation or document change from calling into a
// half-destroyed window.
DiagMainWindow::~DiagMainWindow() {
  m_area->disconnect(this);
  m_document.SetViewsChanged({});
}

template <typename View>
View* DiagMainWindow::AddView(View* view, bool minimised) {
  QMdiSubWindow* frame = m_area->addSubWindow(view);
  // The views live as long as the program: no close button on their frames.
  frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
  view->SetFrame(frame);
  view->SetPrintSetup(&m_printSetup);
  // Changing a widget's window flags hides it, so showing the frame has to come after that.
  if (minimised) {
    frame->showMinimized();
  } else {
    frame->show();
  }
  // The same action objects are put into the views' menus, not copies, so one Exit, Print Setup
  // and Setup serve them all.
  for (QMenu* menu : view->Menus()) {
    if (menu->title() == "&File") {
      menu->addAction(m_printSetupItem);
      menu->addSeparator();
      menu->addAction(m_exit);
    } else if (menu->title() == "&Communications") {
      // value(0) is null for an empty menu, and insertAction then appends; otherwise Setup goes on
      // top.
      menu->insertAction(menu->actions().value(0), m_setup);
    }
  }
  m_views.push_back(view);
  return view;
}

void DiagMainWindow::ViewActivated(QMdiSubWindow* frame) {
  if (!frame) return;  // the area lost focus: the last view stays the active one
  auto* view = dynamic_cast<DiagView*>(frame->widget());
  if (!view || view == m_active) return;
  // The old view is told before the new one, so two views are not active at once.
  if (m_active) m_active->SetActive(false);
  m_active = view;
  view->SetActive(true);
  ShowMenus(view);
}

void DiagMainWindow::ShowMenus(DiagView* view) {
  m_menuView = view;
  // Must follow the assignment above, because ActiveViewItem looks in m_menuView.
  UpdateToolBar();
  // clear takes the menus off the bar without deleting them, since they belong to their views or
  // to this window.
  menuBar()->clear();
  const bool ownFile = std::any_of(view->Menus().begin(), view->Menus().end(),
                                   [](QMenu* menu) { return menu->title() == "&File"; });
  const bool ownCommunications =
      std::any_of(view->Menus().begin(), view->Menus().end(),
                  [](QMenu* menu) { return menu->title() == "&Communications"; });
  // The window's own File and Communications stand in only where the view has none. A view with
  // File but no Communications gives its own menus, then View, Communications, Window and Help.
  if (!ownFile) menuBar()->addMenu(m_file);
  for (QMenu* menu : view->Menus()) menuBar()->addMenu(menu);
  menuBar()->addMenu(m_viewMenu);
  if (!ownCommunications) menuBar()->addMenu(m_communications);
  menuBar()->addMenu(m_window);
  menuBar()->addMenu(m_help);
}

void DiagMainWindow::SerialSettings() {
  SerialSettingsDialog dialog(
      m_document.Port(), *m_sink,
      [this] {
        if (!m_logFileAnswer.isEmpty()) return m_logFileAnswer;
        QFileDialog save(this, "Log Comm Messages", "new.log", "Log files (*.log)");
        save.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets one: "trace" becomes "trace.log".
        save.setDefaultSuffix("log");
        return save.exec() == QDialog::Accepted ? save.selectedFiles().value(0) : QString();
      },
      this);
  dialog.exec();
}

}  // namespace lx::omnidiag
