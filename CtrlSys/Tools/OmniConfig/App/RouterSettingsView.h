// The router settings view: the card's name, its Ethernet settings and gateway, its expansion
// (how the frame takes part in a system of several frames), the control card's bus and, on
// the serial line, the card's address. "Read All" reads them (and the card's levels and, where
// the card has them, its NTSC/PAL reference options); "Write All" checks what was typed (the
// addresses, the expansion against the router model), writes the name, the gateway, the
// expansion and the bus, asks before it changes the card's address and reads it back, and
// ends with the serial EEPROM update and the reset question. The name and the gateway are
// the advanced Ethernet settings: shown and written only when the operator asked for them in
// the configuration options, which offer them for a card with the address parameter over
// Ethernet. A card without the address parameter is read and written through its Ethernet
// settings table. A router this tool does
// not configure is refused after the card read, with the tool to use instead: nothing of it is
// read or written here.
#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class RouterSettingsView : public RouterView {
 public:
  enum ExpansionField { kIndex, kInStart, kInEnd, kOutStart, kOutEnd, kExpansionFields };

  explicit RouterSettingsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  // After a card read the settings are read again; after the configuration options changed
  // the router's name and gateway show or hide by the advanced Ethernet settings.
  void Refresh(RefreshReason reason) override;

  QLineEdit& NameEdit() { return *m_name; }
  QLineEdit& AddressEdit() { return *m_address; }
  QLineEdit& MaskEdit() { return *m_mask; }
  QRadioButton& EthernetEnabled() { return *m_enabled; }
  QRadioButton& ModeButton(std::uint32_t mode) { return *m_modes.at(mode); }
  QLineEdit& ExpansionEdit(ExpansionField field) { return *m_expansion[field]; }
  QCheckBox& GatewayEnabled() { return *m_gatewayEnabled; }
  QLineEdit& GatewayEdit() { return *m_gateway; }
  QGroupBox& BusGroup() { return *m_busGroup; }
  QGroupBox& ExpansionGroup() { return *m_expansionGroup; }
  QRadioButton& InternalBus() { return *m_internalBus; }
  QRadioButton& CoaxBus() { return *m_coaxBus; }
  QLineEdit& CardAddressEdit() { return *m_cardAddress; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  // The context menu's "Set Router Type": "LX7096" and "LX7192" (the router models 28 and 56),
  // for a control card of type 353 on the serial line, which takes its router type there.
  QMenu& RouterTypeMenu() { return *m_routerTypes; }

  // False, and nothing sent, for a refused router.
  bool ReadAll();
  bool WriteAll();
  // Why the router of the card read is not configured here; empty when it is.
  const std::string& Refusal() const { return m_refusal; }

 private:
  void ShowSettings();
  void ClearSettings();
  void ShowBus();
  void ShowGatewayAndName();
  bool AdvancedEthernet() const;
  bool Configurable() const;
  bool ReadNetwork();
  bool ReadBus();
  void ReadReferenceOptions();
  bool ReadCardAddress();
  bool WritePartitions();
  bool WriteNetwork();
  bool WriteGateway(const NetworkSettings& settings);
  bool WriteExpansion();
  bool WriteBus();
  bool WriteCardAddress();
  void OnCardAddressEdited();
  void AddRouterTypeMenu();
  void Show(const std::string& text);

  QLineEdit* m_name;
  QLineEdit* m_address;
  QLineEdit* m_mask;
  QRadioButton* m_enabled;
  QRadioButton* m_disabled;
  std::array<QRadioButton*, 3> m_modes{};
  std::array<QLineEdit*, kExpansionFields> m_expansion{};
  QCheckBox* m_gatewayEnabled;
  QLineEdit* m_gateway;
  QFormLayout* m_network;
  QWidget* m_nameRow;
  QGroupBox* m_ethernetGroup;
  QGroupBox* m_busGroup;
  QGroupBox* m_expansionGroup;
  QRadioButton* m_coaxBus;
  QRadioButton* m_internalBus;
  QLineEdit* m_cardAddress;
  QWidget* m_cardAddressRow;
  QPushButton* m_read;
  QPushButton* m_write;
  QMenu* m_routerTypes;
  bool m_busRead = false;
  std::uint32_t m_readBus = 0;
  std::array<std::uint8_t, 4> m_readGateway{};
  std::uint32_t m_cardAddressValue = 0;
  std::u16string m_readName;
  std::string m_refusal;
  NetworkSettings m_readNetwork;
  ExpansionSettings m_readExpansion{};
};

}  // namespace lx::omniconfig
