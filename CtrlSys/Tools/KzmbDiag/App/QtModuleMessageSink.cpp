#include "KzmbDiag/App/QtModuleMessageSink.h"

#include <QMessageBox>

namespace lx::kzmbdiag {

namespace {

QMessageBox::Icon BoxIcon(lx::omniconfig::MessageIcon icon) {
  using lx::omniconfig::MessageIcon;
  if (icon == MessageIcon::kExclamation) return QMessageBox::Warning;
  if (icon == MessageIcon::kInformation) return QMessageBox::Information;
  return QMessageBox::NoIcon;
}

int Box(const std::string& caption, const std::string& text, lx::omniconfig::MessageIcon icon,
        QMessageBox::StandardButtons buttons) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  buttons);
  return box.exec();
}

}  // namespace

void QtModuleMessageSink::Show(const std::string& caption, const std::string& text,
                               lx::omniconfig::MessageIcon icon) {
  Box(caption, text, icon, QMessageBox::Ok);
}

bool QtModuleMessageSink::Ask(const std::string& caption, const std::string& text,
                              lx::omniconfig::MessageIcon icon) {
  return Box(caption, text, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lx::kzmbdiag
