/*
 * Gives the views their common base: menus found by title, a frame to show or hide, messages, file
 * choice and reports. PrintReport and WriteReport both get their path from ChooseFile and stop
 * quietly when it is empty; the first lays the text out as PDF, the second writes it as it is.
 * BusyScope and WaitBusy serve long work by keeping the operator's input out.
 */
#include "OmniDiag/App/DiagView.h"

#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/MdiWindows/MdiWindows.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>

#include <fstream>

namespace lx::omnidiag {

DiagView::DiagView(DiagDocument& document, IMessageSink& sink, const QString& title)
    : m_document(document), m_sink(sink) {
  setWindowTitle(title);
}

void DiagView::SetFrame(QMdiSubWindow* frame) {
  m_frame = frame;
  lx::mdi::KeepFrameAtLeastItsView(*frame);
}

void DiagView::FitListToRows(QListWidget& list) {
  const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
  // Adds the row hint, both frame edges and room for a scroll bar whether or not one shows: a 300
  // pixel row with a 1 pixel frame and a 16 pixel bar gives 318.
  list.setMinimumWidth(list.sizeHintForColumn(0) + 2 * list.frameWidth() + scrollBar);
}

QMenu* DiagView::ViewMenu(const QString& title) {
  for (QMenu* menu : m_menus) {
    // Titles are compared with their ampersand; DiagMainWindow looks for "&File" and
    // "&Communications" in that spelling to add its shared items.
    if (menu->title() == title) return menu;
  }
  auto* menu = new QMenu(title, this);
  m_menus.push_back(menu);
  return menu;
}

QAction* DiagView::MenuItem(const QString& text) const {
  for (QMenu* menu : m_menus) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
  }
  return nullptr;
}

void DiagView::ShowFrame(bool shown) {
  if (!m_frame) return;
  // A frame that is not hidden is left as it is, so a repeated call does not disturb it. Without
  // the attribute, showing a frame could take the activation, and with it the menu bar, from the
  // view in use.
  if (shown && m_frame->isHidden()) {
    m_frame->setAttribute(Qt::WA_ShowWithoutActivating);
    m_frame->show();
  } else if (!shown) {
    m_frame->hide();
  }
}

void DiagView::Warn(const std::string& text) {
  m_sink.Show(kProductName, text, MessageIcon::kExclamation);
}

void DiagView::Inform(const std::string& text) {
  m_sink.Show(kProductName, text, MessageIcon::kInformation);
}

QString DiagView::ChooseFile(bool save, const QString& defaultName, const QString& filter) {
  if (!m_fileAnswer.isEmpty()) return m_fileAnswer;
  return save ? QFileDialog::getSaveFileName(this, windowTitle(), defaultName, filter)
              : QFileDialog::getOpenFileName(this, windowTitle(), QString(), filter);
}

namespace {

// The writer reports no failure of its own: a file that cannot be created is found before, one
// that stayed empty after.
bool PrintToPdf(const QString& path, const QPageLayout& pages, const QString& title,
                const std::string& text) {
  // Truncating matters: an old report of that name is emptied, so the size check at the end cannot
  // take it for a new one. The file closes with this if, before the writer uses the path.
  if (QFile file(path); !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QPdfWriter writer(path);
  writer.setTitle(title);
  writer.setPageLayout(pages);
  QTextDocument document;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(9);
  document.setDefaultFont(font);
  document.setPlainText(QString::fromStdString(text));
  document.print(&writer);
  return QFileInfo(path).size() > 0;
}

}  // namespace

void DiagView::PrintReport(const QString& defaultName, const QString& title,
                           const std::string& text) {
  const QString path = ChooseFile(true, defaultName, "PDF files (*.pdf)");
  if (path.isEmpty()) return;
  const QPageLayout pages = m_printSetup ? m_printSetup->Layout() : PrintSetup::DefaultLayout();
  if (!PrintToPdf(path, pages, title, text)) Warn("Unable to print.");
}

void DiagView::WriteReport(const QString& defaultName, const std::string& text) {
  const QString path = ChooseFile(true, defaultName, "Report files (*.txt)");
  if (path.isEmpty()) return;
  std::ofstream out(path.toStdString(), std::ios::trunc);
  if (!out) return Warn("Could not open file.");
  out << text;
}

FileHeaderTexts DiagView::HeaderTexts() {
  const CModuleVersionInfo info;
  FileHeaderTexts texts;
  info.GetProductName(texts.productName);
  info.GetCompanyName(texts.companyName);
  info.GetFileVersion(texts.fileVersion);
  for (std::string* text : {&texts.productName, &texts.companyName}) {
    if (text->empty()) *text = "Uninitialized";
  }
  // A file must carry a version it can be read back with.
  if (texts.fileVersion.empty()) texts.fileVersion = "0.0.0.0";
  return texts;
}

void DiagView::WaitBusy(int ms) {
  QEventLoop loop;
  // The timer ends the local loop. Until then timers and repaints still run, so other slots may be
  // called during the wait; the operator's input is held back, not discarded.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

BusyScope::BusyScope(QWidget* view) : m_window(view->window()) {
  // Override cursors are stacked, so the destructor has to take off exactly the one set here.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_window->setEnabled(false);
}

BusyScope::~BusyScope() {
  m_window->setEnabled(true);
  QApplication::restoreOverrideCursor();
}

}  // namespace lx::omnidiag
