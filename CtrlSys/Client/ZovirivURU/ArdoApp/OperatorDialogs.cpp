#include "OperatorDialogs.h"

#include <QMessageBox>

namespace lx::ardo {

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Error:
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

OperatorDialogs& Current() {
  static OperatorDialogs dialogs = MessageBoxDialogs();
  return dialogs;
}

}  // namespace

OperatorDialogs MessageBoxDialogs() {
  return {[](QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon) {
            QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::Ok, owner);
            box.exec();
          },
          [](QWidget* owner, const std::string& caption, const std::string& text) {
            return QMessageBox::question(owner, QString::fromStdString(caption), QString::fromStdString(text),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
          }};
}

OperatorDialogs SetOperatorDialogs(OperatorDialogs dialogs) { return std::exchange(Current(), std::move(dialogs)); }

void Inform(QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon) {
  Current().inform(owner, caption, text, icon);
}

bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) {
  return Current().askYesNo(owner, caption, text);
}

}  // namespace lx::ardo
