/*
 * Keeps three toggles, the flags behind them and the control model's take flags in step. Changes
 * go through a button's click, by the user or by click() in code, so that the button's look, the
 * bool and SetTakeFlags move together. Create places the buttons and applies the configuration;
 * status messages from the model later click toggles back after a take.
 */
#include "SuffixButtonPanel.h"

#include "ControlLook.h"

namespace {

// A take's statuses after which the take flags turn back.
bool TookPlace(LxStatus status) { return status == sLxSuccess || status == sLxPartialSuccess; }
// A take refused because its destination or source is in use: only chop turns back.
bool RefusedAsInUse(LxStatus status) {
  return status == sLxDestinationInUse || status == sLxSourceInUse || status == sLxBothInUse;
}

void Show(QPushButton* button, bool shown) {
  button->setVisible(shown);
  button->setEnabled(shown);
}

}  // namespace

CSuffixButtonPanel::CSuffixButtonPanel(QWidget* parent) : CSidePanel(parent, {400, 300}) {}

QPushButton* CSuffixButtonPanel::MakeToggle(const char* label, int bottom) {
  QPushButton* button = lx::kc5300::MakeCommandButton(label, this, true);
  // The parameter is the lower edge. In a control 300 pixels high Create passes 296, 256 and 216,
  // which puts the tops at 260, 220 and 180.
  button->setGeometry(0, bottom - kButtonHeight, width(), kButtonHeight);
  return button;
}

void CSuffixButtonPanel::Create() {
  SetUpSideButtons();
  const int bottom = height() - 4;
  m_srcIsMasterButton = MakeToggle("Src is Master", bottom);
  m_broadcastButton = MakeToggle("Broadcast", bottom - kButtonHeight - 4);
  m_chopButton = MakeToggle("Chop", bottom - 2 * (kButtonHeight + 4));
  connect(m_chopButton, &QPushButton::clicked, this, [this] { OnChop(); });
  connect(m_srcIsMasterButton, &QPushButton::clicked, this, [this] { OnSrcIsMaster(); });
  connect(m_broadcastButton, &QPushButton::clicked, this, [this] { OnBroadcast(); });
  m_panel->setGeometry(0, 0, width(), kButtonHeight);
  m_panel->show();
  ApplyConfiguration();
}

void CSuffixButtonPanel::ApplyConfiguration() {
  Show(m_chopButton, m_config->GetChopButtonExists() == S_OK);
  // The click must come before Show, which may disable the button: click() does nothing on a
  // disabled one. m_srcIsMaster is still false here, so one click turns it on.
  if (m_config->MCSrcIsMasterDefault() == S_OK) m_srcIsMasterButton->click();
  Show(m_srcIsMasterButton, m_config->GetMCReverseButtonExists() == S_OK);
  Show(m_broadcastButton, m_config->GetMCBroadcastButtonExists() == S_OK);
}

void CSuffixButtonPanel::SetTakeFlag(std::int32_t flag) {
  if (m_model) m_model->SetTakeFlags(flag);
}

void CSuffixButtonPanel::OnChop() {
  m_chop = !m_chop;
  SetTakeFlag(2);
}

void CSuffixButtonPanel::OnSrcIsMaster() {
  m_srcIsMaster = !m_srcIsMaster;
  // The nested OnBroadcast sets m_broadcast to false and so does not click back. The model gets
  // flag 1 first and then 0.
  if (m_srcIsMaster && m_broadcast) m_broadcastButton->click();
  SetTakeFlag(0);
}

void CSuffixButtonPanel::OnBroadcast() {
  m_broadcast = !m_broadcast;
  if (m_broadcast && m_srcIsMaster) m_srcIsMasterButton->click();
  SetTakeFlag(1);
}

void CSuffixButtonPanel::OnStatusNotification(LxStatus status, const std::string& text, LxControlModelMsgType type) {
  // Before creation the buttons clicked below do not exist yet.
  if (type != cmmtLxStatusMsg || text.empty() || !IsCreated()) return;
  if (TookPlace(status)) {
    if (m_chop) m_chopButton->click();
    if (m_broadcast) m_broadcastButton->click();
    const bool masterByDefault = m_config->MCSrcIsMasterDefault() != S_FALSE;
    if (m_srcIsMaster != masterByDefault) m_srcIsMasterButton->click();
  } else if (RefusedAsInUse(status)) {
    if (m_chop) m_chopButton->click();
  }
}

void CSuffixButtonPanel::ButtonPressed(int, int, int) { m_panel->ClearSelection(); }

void CSuffixButtonPanel::GetButtonInfo(int, int first, int, std::vector<VirtualButtonInfo>& info) {
  for (std::size_t i = 0; i < info.size(); ++i) {
    const int index = first + static_cast<int>(i);
    info[i].mFlags = VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled;
    info[i].mUpColor = lx::kc5300::ButtonFaceColor();
    info[i].mDownColor = lx::kc5300::ButtonHighlightColor();
    // In each group of six the last two get a label: indexes 4 and 5 become User 5 and User 6, 10
    // and 11 become User 11 and User 12.
    info[i].mLabel = index % 6 >= 4 ? "User " + std::to_string(index + 1) : std::string();
  }
}
