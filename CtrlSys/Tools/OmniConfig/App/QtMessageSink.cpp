/*
 * Shows messages and questions in Qt message boxes. Both calls block in exec() until the operator
 * answers.
 */
#include "OmniConfig/App/QtMessageSink.h"

#include <QMessageBox>

namespace lx::omniconfig {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation: return QMessageBox::Warning;
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kNone: break;
  }
  // Reached by kNone and by a value outside the enum.
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageSink::Show(const std::string& caption, const std::string& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.exec();
}

bool QtMessageSink::Ask(const std::string& caption, const std::string& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  // Closing the box without choosing counts as No, because Qt takes the single No button as the
  // escape button.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace lx::omniconfig
