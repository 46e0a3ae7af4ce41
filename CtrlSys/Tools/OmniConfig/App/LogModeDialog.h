// "Set Log Modes": the card's log categories with their logging levels, a row each (at most
// five), read by "Read All" and written back with the levels chosen by "Write All".
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <array>

#include "OmniConfig/App/CardDialog.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

class LogModeDialog : public CardDialog {
 public:
  explicit LogModeDialog(RouterConfigDoc& doc, QWidget* parent = nullptr);

  QComboBox& Level(std::size_t row) { return *m_levels.at(row); }
  QLabel& Category(std::size_t row) { return *m_categories.at(row); }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  std::size_t Rows() const { return m_rows; }

  void ReadAll();
  bool WriteAll();

 private:
  static constexpr std::size_t kRows = 5;
  std::array<QComboBox*, kRows> m_levels{};
  std::array<QLabel*, kRows> m_categories{};
  std::array<LogModeRecord, kRows> m_records{};
  std::size_t m_rows = 0;
  QPushButton* m_read;
  QPushButton* m_write;
};

}  // namespace lx::omniconfig
