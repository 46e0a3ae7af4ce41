// "About OmniConfig": the product name, its version, the legal notice and the company, as the
// program's version information gives them.
#pragma once

#include <QDialog>
#include <QLabel>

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

}  // namespace lx::omniconfig
