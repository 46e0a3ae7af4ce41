// The page settings every printed report of the tool uses: the page size, orientation and
// margins chosen in the page setup dialog (File "Print Setup..."), A4 portrait with 15 mm
// margins until the operator chooses others. Kept for the program's run, shared by the views.
#pragma once

#include <QPageLayout>
#include <QPrinter>

class QWidget;

namespace lx::omnidiag {

class PrintSetup {
 public:
  PrintSetup();

  // The pages a report is printed on.
  QPageLayout Layout() const { return m_printer.pageLayout(); }
  // What a report is printed on before any choice.
  static QPageLayout DefaultLayout();
  // The page setup dialog over the printer: OK keeps what was chosen, Cancel what was before.
  void Choose(QWidget* parent);

 private:
  QPrinter m_printer;
};

}  // namespace lx::omnidiag
