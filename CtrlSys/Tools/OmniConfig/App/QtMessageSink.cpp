#include "OmniConfig/App/QtMessageSink.h"

#include <QMessageBox>

namespace lx::omniconfig {

void QtMessageSink::Show(const std::string& caption, const std::string& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::kExclamation ? QMessageBox::Warning
                                                    : QMessageBox::Information,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

}  // namespace lx::omniconfig
