// What every view of the diagnostic tool shares: the document, the message sink, its frame in
// the main window's multiple-document area (shown without activation or hidden as the
// document allows) and its own menus, which the main window shows while the view is active.
#pragma once

#include <QList>
#include <QMenu>
#include <QWidget>

#include "OmniDiag/App/PrintSetup.h"
#include "OmniDiag/Core/DiagDocument.h"
#include "OmniDiag/Core/DiagFiles.h"

class QListWidget;
class QMdiSubWindow;

namespace lx::omnidiag {

class DiagView : public QWidget {
 public:
  DiagView(DiagDocument& document, IMessageSink& sink, const QString& title);

  // The document changed (router type, scramble-map mode): the view shows or hides its frame
  // and refreshes.
  virtual void DocumentChanged() = 0;
  // The view became the active window of the area, or stopped being it.
  virtual void SetActive(bool) {}

  const QList<QMenu*>& Menus() const { return m_menus; }
  // The item of that text in any of the view's menus, or nullptr.
  QAction* MenuItem(const QString& text) const;
  // Tests answer the view's file dialogs with this path (empty: the dialogs are shown).
  void AnswerFileDialogs(const QString& path) { m_fileAnswer = path; }
  // The product, company and file version that head the tool's text files and the About box.
  static FileHeaderTexts HeaderTexts();
  // The frame the view lives in, which grows to the view's least size whenever that grows.
  void SetFrame(QMdiSubWindow* frame);
  QMdiSubWindow* Frame() const { return m_frame; }
  // The page settings the view's printed reports use (the default pages without them).
  void SetPrintSetup(const PrintSetup* setup) { m_printSetup = setup; }

 protected:
  DiagDocument& Document() { return m_document; }
  IMessageSink& Sink() { return m_sink; }
  // The view's menu of that title, made the first time it is asked for.
  QMenu* ViewMenu(const QString& title);
  void ShowFrame(bool shown);
  void Warn(const std::string& text);
  void Inform(const std::string& text);
  // An open or save-as dialog ("new.svo", "Salvo files (*.svo)"); empty when cancelled.
  QString ChooseFile(bool save, const QString& defaultName, const QString& filter);
  // A report printed into a PDF file the operator names ("Unable to print." when it cannot
  // be written): the report's text in a fixed-pitch font on the pages of the print setup.
  void PrintReport(const QString& defaultName, const QString& title, const std::string& text);
  // The same report written as text into a file the operator names ("Could not open file."
  // when it cannot be created).
  void WriteReport(const QString& defaultName, const std::string& text);
  // Waits `ms` with the window busy but repainting.
  static void WaitBusy(int ms);
  // Makes a list whose rows set their columns by tab stops wide enough for its widest row.
  static void FitListToRows(QListWidget& list);

 private:
  DiagDocument& m_document;
  IMessageSink& m_sink;
  QList<QMenu*> m_menus;
  QMdiSubWindow* m_frame = nullptr;
  const PrintSetup* m_printSetup = nullptr;
  QString m_fileAnswer;
};

// Long work of a view: the wait cursor and the main window disabled until it ends.
class BusyScope {
 public:
  explicit BusyScope(QWidget* view);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QWidget* m_window;
};

}  // namespace lx::omnidiag
