// The About box (the program's name and file version) and the technical-support box (the
// support contacts, read-only), opened from the status client's window menu.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace lx::statusdeck {

inline constexpr const char* kProductName = "StatusDeck Application";

class AboutDialog : public QDialog {
 public:
  AboutDialog(const std::string& productName, const std::string& fileVersion, QWidget* parent = nullptr);
  QString VersionLine() const;

 private:
  QLabel* m_versionLine;
};

class SupportDialog : public QDialog {
 public:
  explicit SupportDialog(QWidget* parent = nullptr);
  QString Contacts() const;

 private:
  QPlainTextEdit* m_contacts;
};

}  // namespace lx::statusdeck
