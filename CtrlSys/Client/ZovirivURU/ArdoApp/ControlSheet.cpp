/*
 * Builds all five pages up front and shows a configured selection of them as tabs. The setters fan
 * the shared objects out to the pages that use them, and closeEvent passes null through the same
 * setters. The configuration must be set before AddPages, which reads it, and AddPages must run
 * before OpenFirstPage, which relies on the X-Y flag and the default page recorded there.
 */
#include "ControlSheet.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "WindowPosition.h"

CControlSheet::CControlSheet(const std::string& title)
    : m_tabs(new QTabWidget(this)), m_xy(new CXY_Page(this)), m_userCategory(new CUserCategory_Page(this)),
      m_multiDest(new CMultiDest_Page(this)), m_salvos(new CSalvoPage(this)), m_help(new CHelp_Page(this)) {
  // Closing deletes the sheet and, as its children, the pages. Pointers to either held elsewhere
  // dangle afterwards unless they track the object, as QPointer does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(title));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  (new QVBoxLayout(this))->addWidget(m_tabs);
  for (QWidget* page : {static_cast<QWidget*>(m_xy), static_cast<QWidget*>(m_userCategory),
                        static_cast<QWidget*>(m_multiDest), static_cast<QWidget*>(m_salvos),
                        static_cast<QWidget*>(m_help)}) {
    // The pages are already children of the sheet. One that never becomes a tab would otherwise
    // appear on top of the tab widget when the sheet is shown.
    page->hide();
  }
  // A change on the User Category page reaches the X-Y page through this callback; capturing this
  // is sound because the sheet owns both pages.
  m_userCategory->SetUserCategoryChanged([this] { m_xy->RefreshCategory(); });
}

// ---- the shared objects ----

void CControlSheet::SetAppConfig(ILxAppConfig5Info* config) {
  // The sheet keeps its own reference because AddPages queries the configuration later.
  m_config = config;
  m_multiDest->SetAppConfig(config);
  m_xy->SetAppConfig(config);
  m_salvos->SetAppConfig(config);
  m_help->SetAppConfig(config);
  m_userCategory->SetAppConfig(config);
}

void CControlSheet::SetLocalDB(ILxLocalDB6Itf* localDb) {
  m_salvos->SetLocalDB(localDb);
  m_xy->SetLocalDB(localDb);
  m_multiDest->SetLocalDB(localDb);
  m_userCategory->SetLocalDB(localDb);
}

void CControlSheet::SetNotifySource(IUnknown* source) {
  m_xy->SetNotifySource(source);
  m_multiDest->SetNotifySource(source);
}

void CControlSheet::SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr) {
  m_salvos->SetSalvoMgr(salvoMgr);
  m_xy->SetSalvoMgr(salvoMgr);
  m_multiDest->SetSalvoMgr(salvoMgr);
}

void CControlSheet::SetLocalSalvoFolder(const std::string& folder) {
  m_localSalvoFolder = folder;
  m_salvos->SetLocalSalvoFolder(folder);
}

// ---- pages ----

void CControlSheet::AddPage(QWidget* page, const char* caption) { m_tabs->addTab(page, caption); }

void CControlSheet::AddPages() {
  if (m_config) {
    using Query = HRESULT (ILxAppConfig5Info::*)(LxBoolean*, LxBoolean*);
    // The table order is the tab order. If X-Y and Salvos are shown and Salvos is the default, the
    // tabs are X-Y, Salvos and Help, and Salvos is opened.
    const struct {
      Query query;
      QWidget* page;
      const char* caption;
    } pages[] = {{&ILxAppConfig5Info::ShowXYPanel, m_xy, "X-Y"},
                 {&ILxAppConfig5Info::ShowMultiDestPanel, m_multiDest, "Multi-Dest"},
                 {&ILxAppConfig5Info::ShowSalvoPanel, m_salvos, "Salvos"},
                 {&ILxAppConfig5Info::ShowUserCategoryPanel, m_userCategory, "User Category"}};
    for (const auto& entry : pages) {
      LxBoolean shown = lxbFalse, isDefault = lxbFalse;
      // A failed query counts as hidden. Skipping here also keeps a hidden page from becoming the
      // default.
      if (FAILED((m_config.Get()->*entry.query)(&shown, &isDefault)) || shown == lxbFalse) continue;
      if (entry.page == m_salvos) m_salvos->SetLocalSalvoFolder(m_localSalvoFolder);
      if (entry.page == m_xy) m_xyShown = true;
      // If several shown pages claim to be the default, the last one in the table wins.
      if (isDefault != lxbFalse) m_defaultPage = entry.page;
      AddPage(entry.page, entry.caption);
    }
  }
  AddPage(m_help, "Help");
}

void CControlSheet::OpenFirstPage() {
  if (m_xyShown) {
    m_tabs->setCurrentWidget(m_xy);
    if (const auto position = lx::ardo::SavedWindowPosition(kPositionKey)) move(*position);
  }
  // Runs after the X-Y step, so a different default page wins while the saved position still
  // applies. With neither X-Y nor a default, the tab widget stays on the first tab added.
  if (m_defaultPage != nullptr && m_defaultPage != m_xy) m_tabs->setCurrentWidget(m_defaultPage);
}

void CControlSheet::closeEvent(QCloseEvent* event) {
  // A minimised window is not at the place to return to, so its normal geometry is saved instead.
  lx::ardo::SaveWindowPosition(kPositionKey, isMinimized() ? normalGeometry() : frameGeometry());
  // The pages still exist here, so they can let go of the shared objects before the sheet is
  // deleted.
  SetSalvoMgr(nullptr);
  SetAppConfig(nullptr);
  SetLocalDB(nullptr);
  SetXYControlModel(nullptr);
  SetMultiDestControlModel(nullptr);
  SetNotifySource(nullptr);
  SetDevControl(nullptr);
  event->accept();
}
