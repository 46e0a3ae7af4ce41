/*
 * Lists prepared text lines without selection and counts those that report an error, for the
 * caption at construction and again on showing, where a count above zero raises a warning box
 * first.
 */
#include "ViewSalvoDlg.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <algorithm>

#include "OperatorDialogs.h"

CViewSalvoDlg::CViewSalvoDlg(std::vector<std::string> lines, std::string title, QWidget* parent)
    : QDialog(parent), m_lines(std::move(lines)), m_title(std::move(title)), m_list(new QListWidget(this)) {
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(ok);
  resize(488, 538);
  // Reads the member, because the lines parameter was already moved from in the initialiser list.
  for (const std::string& line : m_lines) m_list->addItem(QString::fromStdString(line));
  setWindowTitle(QString::fromStdString(Caption(m_title, CountErrorLines(m_lines))));
}

int CViewSalvoDlg::CountErrorLines(const std::vector<std::string>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    // The match is case-sensitive and counts lines, not occurrences, so a line with two "ERROR"
    // words adds one.
    return line.find("ERROR") != std::string::npos;
  }));
}

std::string CViewSalvoDlg::Caption(const std::string& title, int errors) {
  return errors == 0 ? title : title + " --- SALVO HAS " + std::to_string(errors) + " ERRORS";
}

// The warning comes before the list is shown.
void CViewSalvoDlg::showEvent(QShowEvent* event) {
  const int errors = CountErrorLines(m_lines);
  if (errors > 0 && !m_warned) {
    // Set before the box opens, so a show event during or after it raises no second warning.
    m_warned = true;
    lx::ardo::Inform(this, "SOME SALVO OPERATIONS COULD FAIL", Caption(m_title, errors), lx::ardo::BoxIcon::Stop);
  }
  QDialog::showEvent(event);
}
