// "Search for QUORVEX Devices": lists the devices that answer the network discovery with
// their address, device ID and model name, in address order after each search. A click on a
// column heading sorts by that column, ascending and descending in turn. Closed with the
// window's close box or Escape; there is no OK or Cancel.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include "OmniConfig/Core/CommResults.h"
#include "OmniConfig/Core/DeviceDiscovery.h"

namespace lx::omniconfig {

class DiscoveryDialog : public QDialog {
 public:
  // `filter`: the device IDs listed (empty: every device). With `searchAtStart` the first
  // search runs before the dialog is shown.
  DiscoveryDialog(IMessageSink& messages, DiscoverySearch search,
                  std::vector<std::uint32_t> filter, bool searchAtStart,
                  QWidget* parent = nullptr);

  QTableWidget& List() { return *m_list; }
  QPushButton& SearchButton() { return *m_searchButton; }

  // One search; "No devices found" when nobody answered (the list then stays as it was).
  void Search();
  void SortByColumn(int column);

 private:
  void FillList();

  IMessageSink& m_messages;
  DiscoverySearch m_search;
  std::vector<std::uint32_t> m_filter;
  std::vector<DiscoveredDevice> m_devices;
  std::size_t m_answered = 0;
  bool m_nextAscending = true;
  QTableWidget* m_list;
  QPushButton* m_searchButton;
};

}  // namespace lx::omniconfig
