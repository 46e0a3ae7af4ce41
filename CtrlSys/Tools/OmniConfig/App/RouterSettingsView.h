// The router settings view: the card's name, its Ethernet settings and its expansion (how the
// frame takes part in a system of several frames). "Read All" reads them; "Write All" checks
// what was typed (the address, the expansion against the router model), writes the name and
// the expansion, asks before it changes the card's address and reads it back, and ends with
// the serial EEPROM update.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class RouterSettingsView : public RouterView {
 public:
  enum ExpansionField { kIndex, kInStart, kInEnd, kOutStart, kOutEnd, kExpansionFields };

  explicit RouterSettingsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  // After a card read the settings are read again.
  void Refresh(RefreshReason reason) override;

  QLineEdit& NameEdit() { return *m_name; }
  QLineEdit& AddressEdit() { return *m_address; }
  QLineEdit& MaskEdit() { return *m_mask; }
  QRadioButton& EthernetEnabled() { return *m_enabled; }
  QRadioButton& ModeButton(std::uint32_t mode) { return *m_modes.at(mode); }
  QLineEdit& ExpansionEdit(ExpansionField field) { return *m_expansion[field]; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }

  bool ReadAll();
  bool WriteAll();

 private:
  void ShowSettings();
  bool WriteNetwork();
  bool WriteExpansion();

  QLineEdit* m_name;
  QLineEdit* m_address;
  QLineEdit* m_mask;
  QRadioButton* m_enabled;
  QRadioButton* m_disabled;
  std::array<QRadioButton*, 3> m_modes{};
  std::array<QLineEdit*, kExpansionFields> m_expansion{};
  QPushButton* m_read;
  QPushButton* m_write;
  std::u16string m_readName;
  NetworkSettings m_readNetwork;
  ExpansionSettings m_readExpansion{};
};

}  // namespace lx::omniconfig
