/*
 * Builds two small modal-style boxes from Qt widgets: one line with product name and version, and
 * a read-only text of support contacts. Both constructors put their content above a shared OK
 * button in a vertical layout. Every widget is given the dialog as parent, so Qt deletes it with
 * the dialog and the classes need no destructors.
 */
#include "AboutDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace lx::statusdeck {

namespace {

// The support contacts, a group at a time, an empty line after each.
constexpr const char* kContactGroups[][3] = {
    {"LX4000 technical support", "Telephone: +1 555 0100 (24 hours)", "E-mail: support@quorvex.example"},
    {"Before you call, please note", "the version shown in the About box", "and what the status display showed."},
};

QDialogButtonBox* OkButton(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  // Clicking OK emits accepted, which closes the dialog with the Accepted result.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  return buttons;
}

}  // namespace

AboutDialog::AboutDialog(const std::string& productName, const std::string& fileVersion, QWidget* parent)
    : QDialog(parent), m_versionLine(new QLabel(QString::fromStdString(productName + " " + fileVersion), this)) {
  setWindowTitle(QString::fromStdString("About " + productName));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_versionLine);
  layout->addWidget(OkButton(this));
}

QString AboutDialog::VersionLine() const { return m_versionLine->text(); }

SupportDialog::SupportDialog(QWidget* parent) : QDialog(parent), m_contacts(new QPlainTextEdit(this)) {
  setWindowTitle("Obtaining Technical Support");
  QString text;
  for (const auto& group : kContactGroups) {
    // The text control treats each "\r\n" as one line break, and toPlainText() gives it back as
    // "\n", so Contacts() does not return exactly the string built here.
    for (const char* line : group) text += QString(line) + "\r\n";
    text += "\r\n";
  }
  m_contacts->setPlainText(text);
  m_contacts->setReadOnly(true);
  m_contacts->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_contacts);
  layout->addWidget(OkButton(this));
  resize(420, 360);
}

QString SupportDialog::Contacts() const { return m_contacts->toPlainText(); }

}  // namespace lx::statusdeck
