// The configuration view: the card's address, and what "Read" brings from the card: its
// identity (product id, frame id, control card type), its software components and (over
// Ethernet) its levels.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class ConfigurationView : public RouterView {
 public:
  // `changed` runs after a new address was given to the document (kLinkChanged), after each
  // read (kCardRead) and after the configuration options changed (kOptionsChanged).
  ConfigurationView(RouterConfigDoc& doc, bool showDescription, std::function<void(RefreshReason)> changed,
                    QWidget* parent = nullptr);

  QLineEdit& AddressEdit() { return *m_address; }
  QSpinBox& PortSpin() { return *m_port; }
  QPushButton& ReadButton() { return *m_read; }
  QTableWidget& Versions() { return *m_versions; }
  QString IdentityText() const;
  QString ModelText() const { return m_model->text(); }

  // Hands the typed address to the document; false (and a message) for one that is not an
  // IPv4 address.
  bool ApplyAddress();
  // Reads identity and versions; false when either read failed (already shown).
  bool ReadCard();
  // The link changed between Ethernet and serial: the card the document forgot shows no more,
  // and the other views are told (kLinkChanged).
  void LinkSwitched();
  // The versions' description column, on or off.
  void SetShowDescription(bool on);
  bool ShowsDescription() const { return m_showDescription; }
  // "Options..." (context menu): the configuration options sheet.
  void OpenOptions();

 private:
  void ShowIdentity();
  void ShowVersions(const std::vector<CVersionListEntry>& entries);

  bool m_showDescription;
  std::function<void(RefreshReason)> m_changed;
  QLineEdit* m_address;
  QSpinBox* m_port;
  QPushButton* m_read;
  QLabel* m_productId;
  QLabel* m_frameId;
  QLabel* m_cardType;
  QLabel* m_model;
  QTableWidget* m_versions;
};

}  // namespace lx::omniconfig
