/*
 * Connects the page's controls to the shared objects and carries clicks to the control model. The
 * setters only store what they get until the page has been built; the derived page's Initialise
 * then hands it on through the Pass steps. Reports from the model come back through the sink, land
 * in one text member per message type and reach the labels by ShowTexts. The members are the
 * lasting copy of the texts, so a change to one becomes visible only at the next ShowTexts.
 */
#include "RoutingPage.h"

#include <QHBoxLayout>

#include "OperatorDialogs.h"
#include "PageLook.h"

namespace {

constexpr std::int32_t kSelectSources = 1, kSelectDestinations = 2;
constexpr int kSidePanelWidth = 120;

// Skips a control that has not been made, but does hand on a null object, so that a control learns
// that a shared object is gone. Callers name Control themselves: for m_suffix the setter belongs
// to CSidePanel, and deduction from both arguments would clash.
template <class Control, class Object>
void Pass(Control* control, HRESULT (Control::*setter)(IUnknown*), Object* object) {
  if (control != nullptr) (control->*setter)(object);
}

}  // namespace

CRoutingPage::CRoutingPage(QWidget* parent, bool passOnLater, const char* secondHeading)
    : QWidget(parent), m_sink(MakeComObject<CControlModelSink>()), m_passOnLater(passOnLater),
      m_secondHeading(secondHeading) {
  m_sink->SetPage(this);
}

CRoutingPage::~CRoutingPage() {
  // The sink is reference counted and may be held elsewhere for longer than the page lives, so its
  // pointer back to the page is cut before anything else.
  m_sink->SetPage(nullptr);
  if (m_model) m_model->RemoveListener(m_sink.Get());
}

// ---- the shared objects ----

void CRoutingPage::SetAppConfig(ILxAppConfig5Info* config) {
  m_config = config;
  if (m_initialised && m_passOnLater) PassConfiguration();
}

void CRoutingPage::SetControlModel(ILxControlModel6Itf* model) {
  // The old model is left before m_model is replaced; afterwards there would be no pointer to
  // unsubscribe with, and it would go on reporting to this page. Setting the same model again
  // removes the sink and adds it once more.
  if (m_model) m_model->RemoveListener(m_sink.Get());
  m_model = model;
  if (m_model) m_model->AddListener(m_sink.Get());
  // Before initialisation there is nothing to do, because Initialise passes the stored object on.
  // A page made with passOnLater false leaves its controls with what they were given then.
  if (m_initialised && m_passOnLater) PassControlModel();
}

void CRoutingPage::SetLocalDB(ILxLocalDB6Itf* localDb) {
  m_localDb = localDb;
  if (m_initialised && m_passOnLater) PassLocalDB();
}

void CRoutingPage::SetNotifySource(IUnknown* source) {
  m_notifySource = source;
  if (m_initialised && m_passOnLater) PassNotifySource();
}

void CRoutingPage::SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr) { m_salvoMgr = salvoMgr; }

void CRoutingPage::PassConfiguration() {
  Pass<CTallyControl>(m_tally, &CTallyControl::SetConfigObj, m_config.Get());
  Pass<CCatPanel>(m_categories, &CCatPanel::SetConfigObj, m_config.Get());
  Pass<CSidePanel>(m_userButtons, &CSidePanel::SetConfigObj, m_config.Get());
  Pass<CSidePanel>(m_suffix, &CSidePanel::SetConfigObj, m_config.Get());
  Pass<CNewDevPanel>(m_newDevices, &CNewDevPanel::SetConfigObj, m_config.Get());
}

void CRoutingPage::PassControlModel() {
  // Controls that are still null are skipped without notice, so the derived page has to make
  // m_tally before this step, or the tally gets no model. The same holds for PassLocalDB.
  for (CPanelControl* control : std::initializer_list<CPanelControl*>{
           m_classicDevices, m_newDevices, m_categories, m_userButtons, m_suffix, m_tally}) {
    Pass<CPanelControl>(control, &CPanelControl::SetControlModel, m_model.Get());
  }
}

void CRoutingPage::PassLocalDB() {
  for (CPanelControl* control : std::initializer_list<CPanelControl*>{
           m_classicDevices, m_newDevices, m_categories, m_userButtons, m_suffix, m_tally}) {
    Pass<CPanelControl>(control, &CPanelControl::SetLocalDB, m_localDb.Get());
  }
}

void CRoutingPage::PassNotifySource() { Pass<CTallyControl>(m_tally, &CTallyControl::SetNotifySource, m_notifySource.Get()); }

// ---- window content ----

void CRoutingPage::showEvent(QShowEvent* event) {
  // The derived page must end its Initialise with FinishInitialisation; otherwise the next show
  // would build the controls a second time.
  if (!m_initialised) Initialise();
  // Without an answer from the recorder the last known text stays.
  if (auto text = lx::ardo::RecordingTextOf(m_salvoMgr.Get())) m_recordingText = *text;
  ShowTexts();
  QWidget::showEvent(event);
}

void CRoutingPage::MakeCommonControls() {
  m_categories = new CCatPanel(this);
  m_classicDevices = new CClassicDevPanel(this);
  m_newDevices = new CNewDevPanel(this);
  m_userButtons = new CUserButtonsPanel(this);
  m_suffix = new CSuffixButtonPanel(this);
  // The side panels take the size of their frames (three take flags; a column of user buttons
  // with its page arrows); the other controls come in the sizes they are made for.
  m_suffix->setFixedSize(kSidePanelWidth, 3 * (CSidePanel::kButtonHeight + 4) + 4);
  m_userButtons->setFixedSize(kSidePanelWidth, 6 * (CSidePanel::kButtonHeight + 4) + 40);
  for (QWidget* control : std::initializer_list<QWidget*>{m_categories, m_classicDevices, m_newDevices}) {
    // Fixes each control at the size it already has, so that the layouts cannot stretch it.
    control->setFixedSize(control->size());
  }
  m_take = lx::ardo::MakeTakeButton(this);
  m_newClassic = new QPushButton("New/Classic", this);
  m_moreInfo = new QPushButton("More Info...", this);
  m_sourceButton = lx::ardo::MakeToggleButton("Source", this);
  m_destinationButton = lx::ardo::MakeToggleButton("Destination", this);
  m_statusLine = new QLabel(this);
  m_recordingLine = new QLabel(this);
  m_statusLine->setMinimumWidth(240);
  m_recordingLine->setMinimumWidth(140);
  connect(m_take, &QPushButton::clicked, this, [this] { Take(); });
  connect(m_newClassic, &QPushButton::clicked, this, [this] { ToggleDevicePanel(); });
  connect(m_moreInfo, &QPushButton::clicked, this, [this] { ShowMoreInfo(); });
  connect(m_sourceButton, &QPushButton::clicked, this, [this] { SelectDevices(kSelectSources); });
  connect(m_destinationButton, &QPushButton::clicked, this, [this] { SelectDevices(kSelectDestinations); });
}

QWidget* CRoutingPage::DevicePanels() {
  auto* devices = new QWidget(this);
  auto* layout = new QHBoxLayout(devices);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_newDevices);
  layout->addWidget(m_classicDevices);
  return devices;
}

QLayout* CRoutingPage::TakeRow() {
  auto* row = new QHBoxLayout;
  row->addWidget(m_take);
  row->addWidget(m_statusLine, 1);
  row->addWidget(m_recordingLine);
  row->addWidget(m_moreInfo);
  return row;
}

void CRoutingPage::ShowNewDevicePanel() {
  m_classic = false;
  m_newDevices->show();
  m_classicDevices->hide();
}

void CRoutingPage::ToggleDevicePanel() {
  // Both panels follow the one flag, so exactly one of them is set visible after a toggle.
  m_classic = !m_classic;
  m_classicDevices->setVisible(m_classic);
  m_newDevices->setVisible(!m_classic);
}

void CRoutingPage::SelectDevices(std::int32_t mode) {
  if (m_model) m_model->SetDeviceSelectionMode(mode);
  // The buttons show the model's mode, not the click, until the model answers.
  CheckSelectionButtons();
}

void CRoutingPage::CheckSelectionButtons() {
  std::int32_t mode = 0;
  // Without a model, or when it fails to answer, the mode is 0, which matches neither button, and
  // both end up unchecked. With mode 2 only Destination is checked. Setting both each time also
  // undoes the flip that a toggle button makes by itself when clicked.
  if (m_model && FAILED(m_model->GetDeviceSelectionMode(&mode))) mode = 0;
  m_sourceButton->setChecked(mode == kSelectSources);
  m_destinationButton->setChecked(mode == kSelectDestinations);
}

void CRoutingPage::ShowTexts() {
  // The labels exist only after MakeCommonControls. A text that comes earlier waits in its member
  // and is written by the first showEvent.
  if (m_statusLine == nullptr) return;
  m_statusLine->setText(QString::fromStdString(m_statusText));
  m_recordingLine->setText(m_recordingText);
}

// ---- take and texts ----

void CRoutingPage::Take() {
  if (!m_model) return;
  BeforeTake();
  // Cleared before the take, not after it, so that a failure message arriving during the call is
  // kept.
  ClearTakeInformation();
  // Starts as a failure, so that AfterTake does not see a success if the model returns without
  // filling it in.
  LxStatus status = sLxFailed;
  m_model->TakeSourceToDestination(&status);
  AfterTake(status);
  ShowTexts();
}

std::string* CRoutingPage::SlotOf(LxControlModelMsgType type) {
  switch (type) {
    case cmmtLxStatusMsg: return &m_statusText;
    case cmmtLxTallyMsg: return &m_sourceStatusInfo;
    case cmmtLxPresetMsg: return &m_presetInfo;
    case cmmtLxLevelMsg: return &m_levelInfo;
    case cmmtLxTakeFailedMsg: return &m_takeInfo;
    default: return nullptr;
  }
}

void CRoutingPage::OnStatusNotification(LxStatus, const std::string& text, LxControlModelMsgType type) {
  // A new text replaces the old one of its type, and an empty text empties the slot. Types without
  // a slot are dropped.
  if (std::string* slot = SlotOf(type)) *slot = text;
  ShowTexts();
}

std::string CRoutingPage::MoreInfoText() const {
  std::string text;
  // An empty slot leaves out its heading too. With only take text "A" and preset text "B" the
  // result is "Take Information:\nA\nPreset Information:\nB".
  const auto section = [&text](const char* heading, const std::string& slot, bool lineBreak) {
    if (slot.empty()) return;
    text += heading + slot + (lineBreak ? "\n" : "");
  };
  section("Take Information:\n", m_takeInfo, true);
  section(m_secondHeading, m_levelInfo, true);
  section("Source Status Information:\n", m_sourceStatusInfo, true);
  section("Preset Information:\n", m_presetInfo, false);
  return text;
}

void CRoutingPage::ShowMoreInfo() {
  const std::string text = MoreInfoText();
  if (!text.empty()) lx::ardo::Inform(this, "More Info...", text);
}

// ---- reactions shared by both pages ----

void CRoutingPage::OnSelectionModeChanged() {
  CheckSelectionButtons();
  ClearStatusLine();
  ShowTexts();
}

void CRoutingPage::OnCategoryChanged() {
  // Only while the classic panel is the one shown does a category change also set the model's
  // source device to -1; with the new panel the source is left alone.
  if (m_classic && m_model) m_model->SetSourceDeviceID(-1);
  ClearStatusLine();
  ShowTexts();
}
