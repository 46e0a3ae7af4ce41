/*
 * Assembles the multi-destination page and keeps the source name in the frame's title. Initialise
 * creates the controls, lays them out, passes on the shared objects and then sets the model's take
 * mode and model mode. The two change handlers clear the status line and refresh the texts.
 */
#include "MultiDestPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "PageLook.h"

namespace {

constexpr std::int32_t kMultiDestModelMode = 2;

}  // namespace

CMultiDest_Page::CMultiDest_Page(QWidget* parent) : CRoutingPage(parent, true, "Device Information:\n") {}

void CMultiDest_Page::Initialise() {
  MakeCommonControls();
  // The tally and its frame must exist before LayOut, which puts one inside the other.
  m_tally = new CMultiDestTally(this);
  m_tally->setFixedSize(m_tally->size());
  m_sourceBox = new QGroupBox("Source:", this);
  // The bare caption is kept so that a new name replaces the old one instead of being appended to
  // it: "Source:" becomes "Source:CAM1", then "Source:CAM2".
  m_sourceCaptionPrefix = m_sourceBox->title();
  LayOut();
  PassConfiguration();
  PassControlModel();
  PassLocalDB();
  PassNotifySource();
  if (m_model) {
    // Automatic take applies when there is no configuration to ask.
    LxTakeMode mode = tmLxAutomatic;
    if (m_config) m_config->GetMultiDestTakeMode(&mode);
    m_model->SetTakeMode(mode);
  }
  ShowNewDevicePanel();
  // The selection mode reaction is called directly, and only if the model accepted the mode.
  if (m_model && SUCCEEDED(m_model->SetModelMode(kMultiDestModelMode))) OnSelectionModeChanged();
  FinishInitialisation();
}

void CMultiDest_Page::LayOut() {
  QWidget* devices = DevicePanels();

  auto* selection = new QGroupBox("Device Selection", this);
  auto* grid = new QGridLayout(selection);
  grid->addWidget(lx::ardo::Framed("Categories", m_categories, selection), 0, 0);
  grid->addWidget(lx::ardo::Framed("Devices", devices, selection), 1, 0);
  grid->addWidget(lx::ardo::Framed("Take State", m_suffix, selection), 0, 1);
  grid->addWidget(lx::ardo::Framed("User Buttons", m_userButtons, selection), 1, 1);

  (new QVBoxLayout(m_sourceBox))->addWidget(m_tally);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_sourceButton);
  buttons->addWidget(m_destinationButton);
  buttons->addWidget(m_newClassic);
  buttons->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(selection, 0, Qt::AlignTop);
  top->addWidget(m_sourceBox, 0, Qt::AlignTop);
  top->addStretch();

  // Row 2 holds nothing; it takes the spare height so that the two rows of frames stay together at
  // the top.
  grid->setRowStretch(2, 1);
  auto* page = new QVBoxLayout(this);
  page->addLayout(buttons);
  page->addLayout(top);
  page->addStretch();
  page->addLayout(TakeRow());
}

void CMultiDest_Page::OnSourceDeviceChanged() {
  std::int32_t source = -1;
  std::string name;
  // The title changes only when both the device number and its name could be read. Otherwise the
  // previous name stays, while the status line and texts are still refreshed.
  if (m_model && SUCCEEDED(m_model->GetSourceDeviceID(&source)) && m_localDb &&
      SUCCEEDED(m_localDb->GetDeviceName(source, &name))) {
    m_sourceBox->setTitle(m_sourceCaptionPrefix + QString::fromStdString(name));
  }
  ClearStatusLine();
  ShowTexts();
}

void CMultiDest_Page::OnDestinationDeviceChanged() {
  ClearStatusLine();
  ShowTexts();
}
