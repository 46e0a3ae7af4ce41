// CControlSheet: ArdoApp's main window, a sheet of pages that are the operator's tools. It owns
// the pages, shows those that the client configuration asks for (X-Y, Multi-Dest, Salvos, User
// Category, always Help last) and opens the right one, hands every page the shared in-process
// objects of the application, remembers its position on the screen between runs, and on closing
// withdraws the shared objects from the pages before it goes (it deletes itself when closed).
#pragma once

#include <QTabWidget>
#include <QWidget>

#include <string>

#include "HelpPage.h"
#include "Interfaces/KC5300CO.h"
#include "MultiDestPage.h"
#include "SalvoPage.h"
#include "UserCategoryPage.h"
#include "XYPage.h"

class CControlSheet : public QWidget {
 public:
  static constexpr const char* kPositionKey = "KC5300";

  explicit CControlSheet(const std::string& title);

  void SetAppConfig(ILxAppConfig5Info* config);
  void SetLocalDB(ILxLocalDB6Itf* localDb);
  void SetXYControlModel(ILxControlModel6Itf* model) { m_xy->SetControlModel(model); }
  void SetMultiDestControlModel(ILxControlModel6Itf* model) { m_multiDest->SetControlModel(model); }
  void SetNotifySource(IUnknown* source);
  void SetDevControl(ILxDevControl2Itf* devControl) { m_salvos->SetDevControl(devControl); }
  void SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr);
  void SetLocalSalvoFolder(const std::string& folder);

  // Adds the pages the configuration shows (before the window is first shown).
  void AddPages();
  // Opens the first page, moves the window to its saved position when the X-Y page is shown.
  void OpenFirstPage();

  QTabWidget* Tabs() const { return m_tabs; }
  CXY_Page* XYPage() const { return m_xy; }
  CMultiDest_Page* MultiDestPage() const { return m_multiDest; }
  CSalvoPage* SalvoPage() const { return m_salvos; }
  CUserCategory_Page* UserCategoryPage() const { return m_userCategory; }
  CHelp_Page* HelpPage() const { return m_help; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddPage(QWidget* page, const char* caption);

  QTabWidget* m_tabs;
  CXY_Page* m_xy;
  CUserCategory_Page* m_userCategory;
  CMultiDest_Page* m_multiDest;
  CSalvoPage* m_salvos;
  CHelp_Page* m_help;
  ComPtr<ILxAppConfig5Info> m_config;
  std::string m_localSalvoFolder;
  bool m_xyShown = false;
  QWidget* m_defaultPage = nullptr;
};
