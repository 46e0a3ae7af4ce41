#include "WarningBox.h"

#include <QApplication>
#include <QMessageBox>

#include "ClientLog.h"

namespace lx::kc5300 {

void ShowWarningBox(const std::string& caption, const std::string& text) {
  LogWarning(caption, text);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace lx::kc5300
