// The base of the dialogs that show and write one card's data. A dialog belongs to the card the
// document talked to when it opened: a card chosen while one of its commands ran is taken once
// that command has ended, and from then on what the dialog shows is the first card's while a
// write from it would go to the second. So when the document's card changes, it closes.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <tuple>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

class CardDialog : public QDialog {
 public:
  // The document's link changed: the dialog closes unless it still talks to its card.
  void LinkChanged() {
    if (CardOf(m_doc) != m_card) reject();
  }

 protected:
  CardDialog(RouterConfigDoc& doc, QWidget* parent) : QDialog(parent), m_doc(doc), m_card(CardOf(doc)) {}

  RouterConfigDoc& m_doc;

 private:
  using Card = std::tuple<bool, std::string, std::uint16_t>;  // link, address or device, port
  static Card CardOf(const RouterConfigDoc& doc) {
    return {doc.IsEthernetMode(), doc.CardText(), doc.IsEthernetMode() ? doc.EthernetPort() : 0};
  }

  const Card m_card;
};

}  // namespace lx::omniconfig
