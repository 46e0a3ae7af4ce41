#include "OmniDiag/App/PrintSetup.h"

#include <QPageSetupDialog>

namespace lx::omnidiag {

PrintSetup::PrintSetup() { m_printer.setPageLayout(DefaultLayout()); }

QPageLayout PrintSetup::DefaultLayout() {
  constexpr double kMarginMm = 15;
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                     QPageLayout::Millimeter);
}

void PrintSetup::Choose(QWidget* parent) {
  QPageSetupDialog dialog(&m_printer, parent);
  dialog.setWindowTitle("Print Setup");
  dialog.exec();
}

}  // namespace lx::omnidiag
