/*
 * Builds the single-destination routing page and runs its preset time-out. Initialise creates the
 * controls, sizes them from the configuration, lays them out and passes on the model and database
 * before it shows the first state. From then on the model's callbacks drive the page and refresh
 * its texts. AfterTake starts m_presetTimer when levels were in use; a new take or a new source
 * stops it, otherwise OnPresetTimeout ends the wait.
 */
#include "XYPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "PageLook.h"

namespace {

constexpr std::int32_t kXYModelMode = 1;
constexpr std::int32_t kSelectDestinations = 2;

bool InUse(LxStatus status) {
  return status == sLxDestinationInUse || status == sLxSourceInUse || status == sLxBothInUse;
}

}  // namespace

// The timer is both a member and a child of the page. Members are destroyed before the QObject
// base deletes its children, so it is not deleted twice.
CXY_Page::CXY_Page(QWidget* parent) : CRoutingPage(parent, false, "Level Information:\n"), m_presetTimer(this) {
  m_presetTimer.setObjectName(kPresetTimerName);
  m_presetTimer.setSingleShot(true);
  connect(&m_presetTimer, &QTimer::timeout, this, [this] { OnPresetTimeout(); });
}

void CXY_Page::Initialise() {
  MakeCommonControls();
  // Must come before SizePanels: TallyStatus() casts m_tally without checking it.
  m_tally = new CTallyStatus(this);
  m_destinationName = new QPushButton(this);
  m_destinationName->setMinimumWidth(160);
  connect(m_destinationName, &QPushButton::clicked, this, [this] { SelectDestinationCategory(); });
  SizePanels();
  PassConfiguration();
  LayOut();
  if (m_config) m_config->GetPresetTimeout(&m_presetTimeout);
  PassControlModel();
  PassLocalDB();
  PassNotifySource();
  if (m_model) {
    // Kept in m_takeMode as well, because OnPresetTimeout sets it on the model again.
    if (m_config) m_config->GetXYTakeMode(&m_takeMode);
    m_model->SetTakeMode(m_takeMode);
  }
  ShowNewDevicePanel();
  if (m_model && SUCCEEDED(m_model->SetModelMode(kXYModelMode))) OnSelectionModeChanged();
  FinishInitialisation();
  OnDestinationDeviceChanged();
}

// The panels take the sizes that the configuration asks for; the tally's rows follow it too.
void CXY_Page::SizePanels() {
  if (!m_config) return;
  std::int32_t rows = 0, columns = 0, resizable = 0;
  if (SUCCEEDED(m_config->GetDevPanelDisplayInfo(&rows, &columns, &resizable))) {
    m_newDevices->SetDisplayInfo(rows, columns, resizable != 0);
  }
  if (SUCCEEDED(m_config->GetCatPanelDisplayInfo(&rows, &columns, &resizable))) {
    m_categories->SetDisplayInfo(rows, columns, resizable != 0);
  }
  std::int32_t levels = 0;
  // This query gives no resizable flag, so the tally shares the one left by the panel queries
  // above.
  if (SUCCEEDED(m_config->GetTallyStatusDisplayInfo(&levels))) TallyStatus()->SetDisplayInfo(levels, resizable != 0);
  m_newDevices->setFixedSize(m_newDevices->GetDisplaySize());
  m_categories->setFixedSize(m_categories->GetDisplaySize());
  m_tally->setFixedSize(TallyStatus()->GetDisplaySize());
}

void CXY_Page::LayOut() {
  QWidget* devices = DevicePanels();

  auto* selection = new QGroupBox("Device Selection", this);
  auto* grid = new QGridLayout(selection);
  grid->addWidget(lx::ardo::Framed("Devices", devices, selection), 0, 0);
  grid->addWidget(lx::ardo::Framed("Categories", m_categories, selection), 1, 0);
  grid->addWidget(lx::ardo::Framed("Take State", m_suffix, selection), 0, 1, Qt::AlignTop);
  grid->addWidget(lx::ardo::Framed("User Buttons", m_userButtons, selection), 1, 1, Qt::AlignTop);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_destinationName);
  buttons->addWidget(m_sourceButton);
  buttons->addWidget(m_destinationButton);
  buttons->addWidget(m_newClassic);
  buttons->addStretch();

  auto* middle = new QHBoxLayout;
  middle->addWidget(selection, 0, Qt::AlignTop);
  middle->addWidget(m_tally, 0, Qt::AlignTop);
  middle->addStretch();

  // Row 2 holds no widget; it takes up spare height so that the framed panels stay together at the
  // top.
  grid->setRowStretch(2, 1);
  auto* page = new QVBoxLayout(this);
  page->addLayout(buttons);
  page->addLayout(middle);
  page->addStretch();
  page->addLayout(TakeRow());
}

void CXY_Page::SelectDestinationCategory() {
  if (!m_model || FAILED(m_model->SetDeviceSelectionMode(kSelectDestinations))) return;
  std::int32_t index = 0;
  if (SUCCEEDED(m_model->GetDestinationCategoryIndex(&index))) m_model->SetCategoryIndex(index);
}

void CXY_Page::RefreshCategory() {
  std::int32_t index = 0;
  if (m_model && SUCCEEDED(m_model->GetCategoryIndex(&index))) m_model->SetCategoryIndex(index);
}

// ---- the take and its preset time-out ----

void CXY_Page::AfterTake(LxStatus status) {
  // Seconds become milliseconds: 5 gives 5000. At 0 or less no timer starts, so the levels are not
  // released by time.
  if (InUse(status) && m_presetTimeout > 0) m_presetTimer.start(m_presetTimeout * 1000);
}

void CXY_Page::OnPresetTimeout() {
  if (!m_model) return;
  // While presets are held the levels stay marked and only the take mode is set again. The timer
  // is single-shot, so no further time-out comes until another take is refused.
  if (TallyStatus()->GetHoldPresetState() != 0) {
    m_model->BroadcastMessage("", cmmtLxStatusMsg);
    m_model->SetTakeMode(m_takeMode);
  } else {
    m_model->ClearInUseLevels();
    m_model->BroadcastEvent(cmcLxDevicePresetChangedEvent);
  }
}

// ---- the model's reactions ----

void CXY_Page::OnSourceDeviceChanged() {
  ClearTakeInformation();
  m_presetTimer.stop();
  ShowTexts();
}

void CXY_Page::OnDestinationDeviceChanged() {
  std::int32_t destination = -1;
  if (m_model) m_model->GetDestinationDeviceID(&destination);
  std::string name = "NO DEST";
  // Below 1, which includes the -1 used without a model, no lookup is made and "NO DEST" is shown.
  // If the lookup of a real destination fails, the button keeps its previous text.
  const bool named = destination < 1 || (m_localDb && SUCCEEDED(m_localDb->GetDeviceName(destination, &name)));
  if (named) m_destinationName->setText(QString::fromStdString(name));
  ClearTakeInformation();
  ClearStatusLine();
  ShowTexts();
}

void CXY_Page::OnSelectionModeChanged() {
  CheckSelectionButtons();
  // During the preset time-out a change of mode leaves the status line as it is.
  if (!m_presetTimer.isActive()) ClearStatusLine();
  ShowTexts();
}

void CXY_Page::OnCategoryChanged() {
  if (!IsInitialised()) return;
  if (ClassicShown() && m_model) m_model->SetSourceDeviceID(-1);
  ClearTakeInformation();
  ClearStatusLine();
  ShowTexts();
}
