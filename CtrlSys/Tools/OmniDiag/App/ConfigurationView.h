// The "Configuration" view: reads the router's whole configuration (the tool's router check:
// a router it does not accept leaves the other views hidden), shows it as the protocol allows
// and writes it back; Communications "Set Router Type". Widgets carry object names for tests.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "OmniDiag/App/DiagView.h"

namespace lx::omnidiag {

// One level record of the document: level, the seven port values and the signal type, as the
// cells of line `line` of the levels' grid, whose first line holds the headings: every cell
// stands under its own heading, whatever width the signal type takes.
class LevelRow : public QObject {
 public:
  LevelRow(DiagDocument& document, IMessageSink& sink, std::size_t row, QGridLayout& grid,
           int line, QWidget* parent);
  // Shows the record; `valuesEditable` off leaves only the signal type to change.
  void Refresh(bool valuesEditable);
  void SetVisible(bool visible);

 private:
  void LevelEdited(const QString& text);
  void ValueEdited(std::size_t column, const QString& text);
  PartitionRecord Record() const { return m_document.Levels()[m_row]; }

  DiagDocument& m_document;
  IMessageSink& m_sink;
  std::size_t m_row;
  bool m_valuesEditable = true;
  QLineEdit* m_level;
  std::array<QLineEdit*, 7> m_values;  // inputs start, end, controller input, default input,
                                       // outputs start, end, controller output
  QComboBox* m_signalType;
  std::vector<int> m_signalCodes;
};

class ConfigurationView : public DiagView {
 public:
  ConfigurationView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override { Refresh(); }
  void ReadAll();
  void WriteAll();
  const ConfigurationRead& State() const { return m_state; }

 private:
  QWidget* BuildSettings();
  QWidget* BuildNetwork();
  QWidget* BuildLevels();
  void Refresh();
  void RefreshSerial(bool valid, const ProtocolCapabilities& row);
  void RefreshNetwork(bool valid);
  void RefreshTitles();
  void CardAddressFinished();
  ConfigurationForm Form() const;
  void SetRouterType(std::uint8_t type);

  ConfigurationRead m_state;
  QListWidget* m_versions;
  QLabel *m_protocol, *m_card;
  QLineEdit* m_cardAddress;
  QPushButton *m_readAll, *m_writeAll;
  QComboBox *m_startup, *m_scramble, *m_baud, *m_rear, *m_replyMode, *m_port1, *m_port2;
  QLabel *m_baudLabel, *m_replyLabel, *m_port1Label, *m_port2Label;
  QGroupBox *m_serialGroup, *m_ethernetGroup, *m_expansionGroup;
  QRadioButton *m_ethernetOn, *m_ethernetOff, *m_master, *m_slave;
  QLineEdit *m_address, *m_mask, *m_expansionIndex;
  std::array<LevelRow*, kLevelRecords> m_rows{};
};

}  // namespace lx::omnidiag
