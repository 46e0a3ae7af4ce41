// CViewSalvoDlg: the operations of one salvo before it is run, one line each, with the lines of
// operations that would fail. Those lines (the ones that contain "ERROR") are counted; when there
// are any, the caption says so and the operator is warned before the list is shown.
#pragma once

#include <QDialog>
#include <QListWidget>

#include <string>
#include <vector>

class CViewSalvoDlg : public QDialog {
 public:
  CViewSalvoDlg(std::vector<std::string> lines, std::string title, QWidget* parent = nullptr);

  QListWidget* List() const { return m_list; }
  // The lines that contain "ERROR" (exact case), each counted once.
  static int CountErrorLines(const std::vector<std::string>& lines);
  // The caption for `errors` error lines.
  static std::string Caption(const std::string& title, int errors);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const std::vector<std::string> m_lines;
  const std::string m_title;
  QListWidget* m_list = nullptr;
  bool m_warned = false;
};
