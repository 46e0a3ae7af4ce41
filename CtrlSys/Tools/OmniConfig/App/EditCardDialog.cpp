#include "OmniConfig/App/EditCardDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "OmniConfig/Core/ControlCardList.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

std::vector<std::uint32_t> RouterModelFilter() {
  std::vector<std::uint32_t> ids;
  for (const RouterModel& model : RouterModels()) ids.push_back(model.productId);
  ids.push_back(0);
  return ids;
}

EditCardDialog::EditCardDialog(IMessageSink& messages, DiscoverySearch search, QWidget* parent)
    : QDialog(parent),
      m_address(new QLineEdit),
      m_name(new QLineEdit),
      m_devices(new DiscoveryDialog(messages, std::move(search), RouterModelFilter(), false)) {
  setWindowTitle("Control Card Configuration");
  auto* fields = new QFormLayout;
  fields->addRow("IP Address", m_address);
  fields->addRow("Name", m_name);
  auto* discover = new QGroupBox("Discover QUORVEX Routers on Network");
  auto* discoverLayout = new QVBoxLayout(discover);
  m_devices->setWindowFlags(Qt::Widget);  // a part of this dialog, not a window of its own
  discoverLayout->addWidget(m_devices);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(&m_devices->List(), &QTableWidget::itemActivated, this, [this](QTableWidgetItem* item) {
    m_address->setText(m_devices->List().item(item->row(), 0)->text());
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(discover);
  layout->addWidget(buttons);
}

void EditCardDialog::SetValues(const std::string& address, const std::string& name) {
  m_address->setText(QString::fromStdString(address));
  m_name->setText(QString::fromStdString(name));
}

std::pair<std::string, std::string> EditCardDialog::Values() const {
  const std::string typed = m_address->text().trimmed().toStdString();
  const auto address = ParseCardAddress(typed);
  return {address ? CardAddressText(*address) : typed, m_name->text().toStdString()};
}

}  // namespace lx::omniconfig
