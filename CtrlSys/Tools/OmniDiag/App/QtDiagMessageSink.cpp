#include "OmniDiag/App/QtDiagMessageSink.h"

#include <QApplication>
#include <QMessageBox>

namespace lx::omnidiag {

void QtDiagMessageSink::Show(const std::string& caption, const std::string& text,
                             MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::kInformation ? QMessageBox::Information
                                                    : QMessageBox::Warning,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

bool QtDiagMessageSink::Ask(const std::string& caption, const std::string& text) {
  return QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(caption),
                              QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lx::omnidiag
