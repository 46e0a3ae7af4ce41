/*
 * Builds two small dialogs from texts the caller passes in: one stacks labels with the program's
 * details, the other shows a contact text in a scrollable box. The widgets are made without a
 * parent and become the dialog's children once its layout takes them, so nothing is deleted by
 * hand. The OK button ends either dialog through accept().
 */
#include "OmniConfig/App/AboutDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace lx::omniconfig {

AboutDialog::AboutDialog(const ProgramTexts& texts, QWidget* parent)
    : QDialog(parent),
      m_product(new QLabel(QString::fromStdString(texts.productName + " Version " +
                                                  texts.productVersion))),
      m_legal(new QLabel(QString::fromStdString(texts.legalNotice))),
      m_company(new QLabel(QString::fromStdString(texts.companyName))) {
  setWindowTitle(QString::fromStdString("About " + texts.productName));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  auto* layout = new QVBoxLayout(this);
  for (QLabel* label : {m_product, m_legal, m_company}) {
    // A QLabel's text can't be selected by default; this lets a user copy it, the version for
    // instance.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
  }
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

TechnicalSupportDialog::TechnicalSupportDialog(const std::string& contact, QWidget* parent)
    : QDialog(parent), m_contact(new QPlainTextEdit(QString::fromStdString(contact))) {
  setWindowTitle("Obtaining Technical Support");
  m_contact->setReadOnly(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_contact);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  resize(420, 300);
}

}  // namespace lx::omniconfig
