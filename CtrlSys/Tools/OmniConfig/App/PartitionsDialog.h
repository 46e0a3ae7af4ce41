// The partitions dialog: one row per level of the router model (at most 8, and at most as
// many as the card's serial control protocol of Control 1 has partitions: the others become
// unused) under the column headings, four to a page ("Partitions 1-4", "Partitions 5-8" on
// models of 8 levels), each editing the document's level directly; "Read" reads the card's levels,
// "Write" checks every used level against the router model (level number, ranges within the
// frame's inputs and outputs) and writes them, sending nothing when one is at fault.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

#include "OmniConfig/App/CardDialog.h"
#include "OmniConfig/Core/Partitions.h"

namespace lx::omniconfig {

// One level: level, physical input start and end, controller input start and (computed) end,
// the same for the outputs, and the signal type from those the model offers.
class PartitionRow : public QWidget {
 public:
  enum Field { kLevel, kInStart, kInEnd, kCtrlInStart, kCtrlInEnd, kOutStart, kOutEnd,
               kCtrlOutStart, kCtrlOutEnd, kFields };

  PartitionRow(RouterConfigDoc& doc, std::size_t index, QWidget* parent = nullptr);

  QLineEdit& Edit(Field field) { return *m_edits[field]; }
  QComboBox& SignalTypeCombo() { return *m_type; }
  // Shows the document's level again.
  void Refresh();

 private:
  RouterPartition& Partition() { return m_doc.PartitionAt(m_index); }
  void LevelEdited(const QString& text);
  void NumberEdited(Field field, const QString& text);
  void TypeChosen(int item);
  void ShowEnds();

  RouterConfigDoc& m_doc;
  std::size_t m_index;
  std::array<QLineEdit*, kFields> m_edits{};
  QComboBox* m_type;
};

class PartitionsDialog : public CardDialog {
 public:
  static constexpr std::size_t kRowsPerPage = 4;
  explicit PartitionsDialog(RouterConfigDoc& doc, QWidget* parent = nullptr);

  PartitionRow& Row(std::size_t i) { return *m_rows.at(i); }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  QPushButton& PageButton() { return *m_page; }
  QLabel& RowLabel(std::size_t i) { return *m_labels.at(i); }
  bool Read();
  bool Write();

 private:
  void ShowRows();
  void TurnPage();

  std::array<PartitionRow*, kMaxLevels> m_rows{};
  QPushButton* m_read;
  QPushButton* m_write;
  QPushButton* m_page;
  std::array<QLabel*, kRowsPerPage> m_labels{};
  bool m_secondPage = false;
};

}  // namespace lx::omniconfig
