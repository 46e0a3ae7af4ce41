/*
 * Mirrors the reader's card list as a tree and turns menu choices into calls on that reader. The
 * commands leave the tree alone: they ask the reader to add, rename or remove, and the nodes
 * change in OnControlCardListChange when the reader reports back. Nodes are found by numeric
 * address through `m_items`, which has to change together with the tree. Making a node current, by
 * mouse or by code, raises currentItemChanged, and NodeSelected passes a card's address on to the
 * callback.
 */
#include "OmniConfig/App/CardTreeBar.h"

#include <QMenu>

namespace lx::omniconfig {

namespace {

constexpr int kKindRole = Qt::UserRole, kAddressRole = Qt::UserRole + 1;

// A null item gives 0, which is neither kRootNode (1) nor kCardNode (2), so callers may pass the
// tree's current item unchecked.
int KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }

// Needs an item that is not null; the callers test KindOf first, which settles that.
std::uint32_t AddressOf(const QTreeWidgetItem* item) { return item->data(0, kAddressRole).toUInt(); }

}  // namespace

QString CardLabel(std::uint32_t address, const std::string& name) {
  return QString::fromStdString(name + " (" + CardAddressText(address) + ")");
}

CardTreeBar::CardTreeBar(CardListReader& reader, IMessageSink& messages, DiscoverySearch search,
                         Selected selected, QWidget* parent)
    : QDockWidget("Instant Bar", parent),
      m_reader(reader),
      m_messages(messages),
      m_search(std::move(search)),
      m_selected(std::move(selected)),
      m_tree(new QTreeWidget) {
  setObjectName("ControlCardTree");
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  setWidget(m_tree);
  toggleViewAction()->setText("Control Card Tree");
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { NodeSelected(item); });
  connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(at); });
  m_reader.AddClient(this);
  Populate();
}

void CardTreeBar::Populate() {
  m_root = new QTreeWidgetItem(m_tree, QStringList{"Control Cards"});
  m_root->setData(0, kKindRole, kRootNode);
  // Cards listed at the start get their nodes without being selected; only a card reported later
  // as added is.
  for (const ControlCard& card : m_reader.List().Cards()) AddCardNode(card.address, card.name);
  m_root->setExpanded(true);
}

// Among its siblings in alphabetical order of the labels.
QTreeWidgetItem* CardTreeBar::AddCardNode(std::uint32_t address, const std::string& name) {
  // An address already shown gets its node back with the label untouched, which keeps one node per
  // address.
  if (const auto it = m_items.find(address); it != m_items.end()) return it->second;
  const QString label = CardLabel(address, name);
  int at = 0;
  while (at < m_root->childCount() && QString::compare(m_root->child(at)->text(0), label) <= 0) ++at;
  auto* item = new QTreeWidgetItem(QStringList{label});
  item->setData(0, kKindRole, kCardNode);
  item->setData(0, kAddressRole, address);
  m_root->insertChild(at, item);
  m_items[address] = item;
  return item;
}

QTreeWidgetItem* CardTreeBar::ItemOf(std::uint32_t address) const {
  const auto it = m_items.find(address);
  return it == m_items.end() ? nullptr : it->second;
}

bool CardTreeBar::SelectFirstCard() {
  if (m_root->childCount() == 0) return false;
  // If this node is already current, Qt emits no change and the callback is not called again.
  m_tree->setCurrentItem(m_root->child(0));
  return true;
}

bool CardTreeBar::SelectCard(std::uint32_t address) {
  QTreeWidgetItem* item = ItemOf(address);
  if (!item) return false;
  m_tree->scrollToItem(item);
  m_tree->setCurrentItem(item);
  return true;
}

void CardTreeBar::NodeSelected(QTreeWidgetItem* item) {
  if (KindOf(item) == kCardNode && m_selected) m_selected(AddressOf(item));
}

void CardTreeBar::OnControlCardListChange(const std::string& text, CardChange change) {
  // The reader reports text while the map is keyed by number, so text that does not parse is
  // dropped here.
  const auto address = ParseCardAddress(text);
  if (!address) return;
  QTreeWidgetItem* item = ItemOf(*address);
  if (!item) {
    if (change != CardChange::kAdded) return;
    // The node goes in before it is selected, so ItemOf already finds the card when the callback
    // runs.
    AddCardNode(*address, m_reader.NameOf(text));
    SelectCard(*address);
    return;
  }
  if (change == CardChange::kRenamed) {
    item->setText(0, CardLabel(*address, m_reader.NameOf(text)));
    // A new label does not change the current item, so Qt stays silent; the current card is
    // reported again by hand, also when another card was renamed.
    NodeSelected(m_tree->currentItem());
  } else if (change == CardChange::kRemoved) {
    // The map entry goes first: deleting the item can make another one current and run the
    // callback, which must not find the dying pointer through ItemOf.
    m_items.erase(*address);
    delete item;
  }
}

void CardTreeBar::ShowContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = m_tree->itemAt(at);
  if (!item) return;
  QMenu menu;
  if (KindOf(item) == kRootNode) {
    menu.addAction("Add Control Card...", this, [this] { AddCardCommand(); });
  } else if (KindOf(item) == kCardNode) {
    menu.addAction("Edit Name and IP Address", this, [this, item] { EditCardCommand(item); });
    menu.addSeparator();
    menu.addAction("Delete", this, [this, item] { RemoveCardCommand(item); });
  } else {
    return;
  }
  // The position is in viewport coordinates, as itemAt above expects, so it is mapped from the
  // viewport and not from the dock.
  menu.exec(m_tree->viewport()->mapToGlobal(at));
}

// A typed address that is none is refused before the list changes.
bool CardTreeBar::AddressTyped(const std::string& address) {
  if (ParseCardAddress(address)) return true;
  m_messages.Show(kApplicationTitle, "\"" + address + "\" is not an IP address.", MessageIcon::kExclamation);
  return false;
}

void CardTreeBar::AddCardCommand() {
  EditCardDialog dialog(m_messages, m_search, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const auto [address, name] = dialog.Values();
  if (AddressTyped(address)) m_reader.AddCard(address, name);
}

void CardTreeBar::EditCardCommand(QTreeWidgetItem* item) {
  if (KindOf(item) != kCardNode) return;
  // Kept as text, so that the steps after the dialog no longer need `item`.
  const std::string old = CardAddressText(AddressOf(item));
  EditCardDialog dialog(m_messages, m_search, this);
  dialog.SetValues(old, m_reader.NameOf(old));
  if (dialog.exec() != QDialog::Accepted) return;
  const auto [address, name] = dialog.Values();
  if (!AddressTyped(address)) return;
  // With the address unchanged the node can stay, keeping its place and the selection.
  if (address == old) {
    m_reader.RenameCard(address, name);
    return;
  }
  m_reader.RemoveCard(old);  // `item` goes with it
  m_reader.AddCard(address, name);
}

void CardTreeBar::RemoveCardCommand(QTreeWidgetItem* item) {
  if (KindOf(item) == kCardNode) m_reader.RemoveCard(CardAddressText(AddressOf(item)));
}

}  // namespace lx::omniconfig
