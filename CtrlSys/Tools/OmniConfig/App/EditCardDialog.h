// "Control Card Configuration": a card's address and name, typed or the address taken from a
// device found on the network ("Search/Refresh", then a double click or Enter on its row).
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "OmniConfig/App/DiscoveryDialog.h"

namespace lx::omniconfig {

class EditCardDialog : public QDialog {
 public:
  EditCardDialog(IMessageSink& messages, DiscoverySearch search, QWidget* parent = nullptr);

  // Before the dialog runs: the card's address (dotted) and name.
  void SetValues(const std::string& address, const std::string& name);
  // After OK: the address as typed, re-written in dotted form (a text that is no address
  // stays as typed and is refused by the card list), and the name.
  std::pair<std::string, std::string> Values() const;

  QLineEdit& AddressEdit() { return *m_address; }
  QLineEdit& NameEdit() { return *m_name; }
  DiscoveryDialog& Devices() { return *m_devices; }

 private:
  QLineEdit* m_address;
  QLineEdit* m_name;
  DiscoveryDialog* m_devices;
};

// The device IDs the card dialog lists: the router models' product ids, and 0.
std::vector<std::uint32_t> RouterModelFilter();

}  // namespace lx::omniconfig
