// The partitions dialog: one row per level of the router model (at most 8) under the column
// headings, each editing the document's level directly; "Read" reads the card's levels,
// "Write" checks every used level against the router model (level number, ranges within the
// frame's inputs and outputs) and writes them, sending nothing when one is at fault.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <array>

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

class PartitionsDialog : public QDialog {
 public:
  explicit PartitionsDialog(RouterConfigDoc& doc, QWidget* parent = nullptr);

  PartitionRow& Row(std::size_t i) { return *m_rows.at(i); }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  bool Read();
  bool Write();

 private:
  void ShowRows();

  RouterConfigDoc& m_doc;
  std::array<PartitionRow*, kMaxLevels> m_rows{};
  QPushButton* m_read;
  QPushButton* m_write;
};

}  // namespace lx::omniconfig
