// The docked control card tree: the root "Control Cards" and one node per card of the card
// list, "name (address)", placed in alphabetical order as it comes (a later rename relabels it
// in place). It follows the list as the reader reports it, also when another program edits the
// file; a card added is selected. Selecting a card tells `selected` its address (host order).
// The context menu adds a card (on the root), edits or deletes one (on a card); names change
// only through the card dialog, never in place.
#pragma once

#include <QDockWidget>
#include <QTreeWidget>

#include <functional>
#include <map>

#include "OmniConfig/App/EditCardDialog.h"
#include "OmniConfig/Core/CardListReader.h"

namespace lx::omniconfig {

class CardTreeBar : public QDockWidget, public IControlCardListClient {
 public:
  enum NodeKind { kRootNode = 1, kCardNode = 2 };
  using Selected = std::function<void(std::uint32_t address)>;

  CardTreeBar(CardListReader& reader, IMessageSink& messages, DiscoverySearch search,
              Selected selected, QWidget* parent = nullptr);
  // The tree's items go without telling anyone: the window may be going too.
  ~CardTreeBar() override { m_tree->blockSignals(true); }

  QTreeWidget& Tree() { return *m_tree; }
  QTreeWidgetItem* Root() { return m_root; }
  QTreeWidgetItem* ItemOf(std::uint32_t address) const;
  // The first card in tree order; false when there is none.
  bool SelectFirstCard();

  // The context menu's commands.
  void AddCardCommand();
  void EditCardCommand(QTreeWidgetItem* item);
  void RemoveCardCommand(QTreeWidgetItem* item);

  void OnControlCardListChange(const std::string& address, CardChange change) override;

 private:
  void Populate();
  QTreeWidgetItem* AddCardNode(std::uint32_t address, const std::string& name);
  void ShowContextMenu(const QPoint& at);
  void NodeSelected(QTreeWidgetItem* item);
  bool SelectCard(std::uint32_t address);
  bool AddressTyped(const std::string& address);

  CardListReader& m_reader;
  IMessageSink& m_messages;
  DiscoverySearch m_search;
  Selected m_selected;
  QTreeWidget* m_tree;
  QTreeWidgetItem* m_root = nullptr;
  std::map<std::uint32_t, QTreeWidgetItem*> m_items;  // by address
};

// "Studio A (10.0.0.7)".
QString CardLabel(std::uint32_t address, const std::string& name);

}  // namespace lx::omniconfig
