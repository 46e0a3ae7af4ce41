// "About OmniConfig": the product name, its version, the legal notice and the company, as the
// program's version information gives them; and "Obtaining Technical Support": the support
// contact, read-only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

#include "OmniConfig/Core/ProgramTexts.h"

namespace lx::omniconfig {

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(const ProgramTexts& texts, QWidget* parent = nullptr);

  QString ProductText() const { return m_product->text(); }
  QString LegalText() const { return m_legal->text(); }
  QString CompanyText() const { return m_company->text(); }

 private:
  QLabel* m_product;
  QLabel* m_legal;
  QLabel* m_company;
};

class TechnicalSupportDialog : public QDialog {
 public:
  explicit TechnicalSupportDialog(const std::string& contact, QWidget* parent = nullptr);

  QString Contact() const { return m_contact->toPlainText(); }

 private:
  QPlainTextEdit* m_contact;
};

}  // namespace lx::omniconfig
