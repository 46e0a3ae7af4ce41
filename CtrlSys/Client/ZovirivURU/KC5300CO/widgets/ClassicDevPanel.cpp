/*
 * Turns key presses into a decimal number, looks it up in the current category and gives the
 * device found to the control model. The keys, Backspace and Clear meet in SelectDeviceByNumber,
 * which updates the model, m_number and the display. In the other direction, model events reach
 * SyncWithControlModel, which works the number out from the selected device. m_number is the
 * shared state: -1 means nothing entered, and a value below 1 leaves the display blank.
 */
#include "ClassicDevPanel.h"

#include "ControlLook.h"

namespace {

constexpr int kKeys = 12;

// Keys 0 to 8 are the digits 1 to 9 and key 10 is 0; keys 9 and 11 are blank.
bool IsDigitKey(int key) { return (key >= 0 && key <= 8) || key == 10; }
// Key 8 gives 9 and key 10 gives 0. The blank keys 9 and 11 would give 0 too, so IsDigitKey has to
// keep them out of use.
int DigitOf(int key) { return key + 1 > 9 ? 0 : key + 1; }

}  // namespace

// The host sizes the control; by default the keypad and the display beside it have room.
CClassicDevPanel::CClassicDevPanel(QWidget* parent) : CPanelControl(parent, {0, 0}, Needs::ModelAndDatabase) {
  resize(350, 250);
}

void CClassicDevPanel::Create() {
  m_clear = lx::kc5300::MakeCommandButton("Clear", this);
  m_backspace = lx::kc5300::MakeCommandButton("Backspace", this);
  m_display = new QLabel(this);
  m_display->setFont(lx::kc5300::ControlFont());
  m_display->setAlignment(Qt::AlignCenter);
  m_display->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_display->show();
  connect(m_clear, &QPushButton::clicked, this, [this] { SelectDeviceByNumber(-1); });
  // Integer division drops the last digit: 123 becomes 12, and 7 becomes 0, which is looked up as
  // a number but shown as blank.
  connect(m_backspace, &QPushButton::clicked, this, [this] { SelectDeviceByNumber(m_number / 10); });
  SetUpButtonPanel({55, 55}, {5, 5});

  const QRect area = rect();
  const QRect display(area.right() + 1 - 80, area.top() + (area.height() - 104) / 2 + 3, 75, 32);
  m_display->setGeometry(display);
  m_backspace->setGeometry(display.translated(0, 36));
  m_clear->setGeometry(display.translated(0, 72));
  // 175 by 235 fits exactly 3 columns and 4 rows of 55-pixel keys with 5-pixel gaps (3 * 55 + 2 *
  // 5 and 4 * 55 + 3 * 5), the 12 keys of the pad. A size with another column count would break
  // the digit layout.
  m_panel->setGeometry(area.left() + (area.width() - 175) / 2, area.top() + (area.height() - 235) / 2, 175, 235);
  m_panel->show();
}

void CClassicDevPanel::OnModelChanged(LxControlModelEventEnum event) {
  if (FollowDeviceSelectSwitch(event)) return;
  switch (event) {
    case cmcLxSrcDeviceChangedEvent:
    case cmcLxDstDeviceChangedEvent:
    case cmcLxSelectionModeChangedEvent:
    case cmcLxCategoryChangedEvent:
      if (IsCreated()) SyncWithControlModel();
      break;
    default: break;
  }
}

void CClassicDevPanel::GetButtonInfo(int, int first, int, std::vector<VirtualButtonInfo>& info) {
  if (!IsCreated()) return;
  std::int32_t mode = 0;
  m_model->GetDeviceSelectionMode(&mode);
  const bool sources = mode == 1;
  for (std::size_t i = 0; i < info.size(); ++i) {
    const int key = first + static_cast<int>(i);
    VirtualButtonInfo& button = info[i];
    button.mUpColor = lx::kc5300::DeviceUpColor(sources);
    button.mDownColor = lx::kc5300::DeviceDownColor(sources);
    if (!IsDigitKey(key)) continue;
    button.mFlags = VirtualButtonInfo::kInUse | DeviceSelectFlag();
    button.mLabel = std::to_string(DigitOf(key));
  }
}

void CClassicDevPanel::ButtonPressed(int, int index, int) {
  if (!IsCreated()) return;
  std::int32_t number = m_number;
  // 1234 followed by 5 becomes 234 and then 2345; a digit typed after -1 stands alone.
  if (number >= 1000) number %= 1000;
  const int digit = DigitOf(index);
  SelectDeviceByNumber(number >= 0 ? number * 10 + digit : digit);
}

std::int32_t CClassicDevPanel::DeviceByNumber(std::int32_t number, std::int32_t categoryIndex,
                                              std::int32_t mode) const {
  std::int32_t device = -1, levelCount = 0;
  std::vector<tagLEVELINFO> levels;
  if (FAILED(m_localDb->GetDeviceBySelectionIndex(categoryIndex, number, &device)) ||
      FAILED(m_localDb->GetDeviceLevels(device, mode, &levelCount, &levels)) || levels.empty()) {
    return -1;
  }
  return device;
}

void CClassicDevPanel::SelectDeviceByNumber(std::int32_t number) {
  std::int32_t mode = 0, categoryIndex = -1;
  if (SUCCEEDED(m_model->GetDeviceSelectionMode(&mode)) &&
      (number == -1 || SUCCEEDED(m_model->GetCategoryIndex(&categoryIndex)))) {
    const std::int32_t device = number == -1 ? -1 : DeviceByNumber(number, categoryIndex, mode);
    if (mode == 1) {
      m_model->SetSourceDeviceID(device);
      if (number != -1) m_model->SetSourceCategoryIndex(categoryIndex);
    } else if (mode == 2) {
      m_model->SetDestinationDeviceID(device);
      if (number != -1) m_model->SetDestinationCategoryIndex(categoryIndex);
    }
    // The number is kept even when no device has it, so that 1 can grow to 12 where there is no
    // device 1. Storing it after the model calls also lets it win over a value that
    // SyncWithControlModel writes, should the model report the change during them.
    m_number = number;
    ShowEnteredNumber();
  }
  m_panel->ClearSelection();
}

void CClassicDevPanel::ShowEnteredNumber() {
  std::int32_t categoryIndex = -1;
  std::string name;
  m_model->GetCategoryIndex(&categoryIndex);
  m_localDb->GetCategoryNameByIndex(categoryIndex, &name);
  m_display->setText(m_number < 1 ? QString() : QString::fromStdString(name) + "\n" + QString::number(m_number));
}

void CClassicDevPanel::SyncWithControlModel() {
  std::int32_t mode = 0, destination = -1, source = -1, categoryIndex = -1;
  if (FAILED(m_model->GetDeviceSelectionMode(&mode)) || FAILED(m_model->GetDestinationDeviceID(&destination))) return;
  if (mode == 1 && FAILED(m_model->GetSourceDeviceID(&source))) return;
  if (FAILED(m_model->GetCategoryIndex(&categoryIndex))) return;
  const std::int32_t device = mode == 1 ? source : destination;
  const HRESULT found = m_localDb->GetIndexForDevice(categoryIndex, 3, device, &m_number);
  // Index 0 becomes number 1, and an index of -1 becomes 0, which the display shows as blank.
  ++m_number;
  if (FAILED(found)) return;
  m_panel->SetNumberOfVirtualButtons(kKeys);
  m_panel->ClearSelection();
  ShowEnteredNumber();
}
