/*
 * Lets the operator select, run, view, record, save and clear salvos, organised as a small state
 * machine. Click handlers and salvo button presses decide on the next state, and SetPageState
 * alone applies it, taking the command buttons' look from a table with one row per state. The
 * panel gets its labels and flags through GetButtonInfo, which reads the same table and the
 * current selection. Recording is done by the salvo manager, while the results of a run come back
 * through m_runSink. The controls are made at the first show, and until then LoadSalvoButtons does
 * nothing.
 */
#include "SalvoPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "ArdoLog.h"
#include "ControllerFile.h"
#include "OperatorDialogs.h"
#include "PageLook.h"
#include "LocalSalvoFile.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/SalvoEngine/Salvo.h"
#include "ViewSalvoDlg.h"
#include "Utilities/Salvo/SalvoPath.h"

namespace {

using BitmapButton::Arrow;

constexpr int kPanelId = 1040;
constexpr const char* kStartRecording = "Start Recording";
constexpr const char* kStopRecording = "Stop Recording";
constexpr const char* kPauseRecording = "Pause Recording";
constexpr const char* kResumeRecording = "Resume Recording";
constexpr const char* kSalvoCompleted = "The salvo completed";
constexpr const char* kSalvoFailed = "The salvo failed to execute.";
constexpr const char* kSalvoEmpty = "The selected salvo is empty.";
constexpr const char* kFetchedSalvoFile = "tmp.svo";
constexpr const char* kRecordingFailed = "The salvo recording could not start.";
constexpr const char* kSaveFailed = "The salvo was not saved.";

// What the recording and save/clear buttons show in each page state.
struct StateButtons {
  const char* recordCaption;
  bool recordEnabled;
  const char* pauseCaption;
  bool pauseEnabled;
  bool cancelEnabled;
  bool saveEnabled, saveChecked;
  bool clearEnabled, clearChecked;
  // Which salvo buttons can be pressed: all, only local ones, or none.
  enum { kAll, kLocal, kNone } pressable;
};

// Indexed directly by the page state, so the rows must stay in the order of the SalvoPageState
// values. In the spsSaving row, for example, recording is disabled, Save is enabled and checked,
// Clear is enabled, and only local salvos can be pressed.
constexpr StateButtons kStateButtons[] = {
    /* spsSelected  */ {kStartRecording, true, kPauseRecording, false, false, false, false, true, false, StateButtons::kAll},
    /* spsClearing  */ {kStartRecording, false, kPauseRecording, false, false, false, false, true, true, StateButtons::kLocal},
    /* spsSaving    */ {kStartRecording, false, kPauseRecording, false, false, true, true, true, false, StateButtons::kLocal},
    /* spsRecording */ {kStopRecording, true, kPauseRecording, true, true, false, false, false, false, StateButtons::kNone},
    /* spsPaused    */ {kStopRecording, true, kResumeRecording, true, true, false, false, false, false, StateButtons::kNone},
    /* spsRecorded  */ {kStartRecording, false, kPauseRecording, false, true, true, false, false, false, StateButtons::kNone},
    /* spsIdle      */ {kStartRecording, true, kPauseRecording, false, false, false, false, true, false, StateButtons::kAll},
};

}  // namespace

CSalvoPage::CSalvoPage(QWidget* parent)
    : QWidget(parent), m_runSink(MakeComObject<CLxSalvoClientSink>()), m_fetch(lx::client::FetchControllerFile) {
  m_runSink->SetReceiver(this);
}

CSalvoPage::~CSalvoPage() {
  // A run in progress may still hold the sink, so it must lose its pointer to this page first.
  m_runSink->SetReceiver(nullptr);
  // The panel is a child widget and is destroyed only after this body has run, so the page has to
  // leave its listener list here. It is null if the page was never shown.
  if (m_panel != nullptr) m_panel->RemoveListener(this);
  if (m_salvoMgr) m_salvoMgr->SetRecordStatus(rstRecordingStopped);
}

void CSalvoPage::SetLocalDB(ILxLocalDB6Itf* localDb) {
  m_localDb = localDb;
  if (m_localDb) m_localDb->GetUserID(&m_userId);
}

void CSalvoPage::SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr) {
  // The recording is stopped while the manager can still be reached; once the pointer is null, the
  // destructor can no longer do it.
  if (m_salvoMgr && salvoMgr == nullptr) m_salvoMgr->SetRecordStatus(rstRecordingStopped);
  m_salvoMgr = salvoMgr;
}

// ---- window content ----

void CSalvoPage::showEvent(QShowEvent* event) {
  if (!m_initialised) Initialise();
  QWidget::showEvent(event);
}

void CSalvoPage::Initialise() {
  m_panel = new CLxButtonPanel(this);
  m_panel->SetPanelID(kPanelId);
  // Four columns and five rows of 76 x 45 buttons with gaps of 9 give 331 x 261. LoadSalvoButtons
  // sets the same button size and spacing, so the two places must change together.
  m_panel->setFixedSize(4 * 76 + 3 * 9, 5 * 45 + 4 * 9);
  m_take = lx::ardo::MakeTakeButton(this);
  m_record = new QPushButton(kStartRecording, this);
  m_pause = new QPushButton(kPauseRecording, this);
  m_cancel = new QPushButton("Cancel Record", this);
  m_save = lx::ardo::MakeToggleButton("Save Salvo", this);
  m_clear = lx::ardo::MakeToggleButton("Clear Salvo", this);
  m_view = new QPushButton("View Salvo", this);
  m_statusLine = new QLabel(this);
  m_recordingLine = new QLabel(this);
  m_statusLine->setMinimumWidth(240);
  connect(m_take, &QPushButton::clicked, this, [this] { OnTake(); });
  connect(m_record, &QPushButton::clicked, this, [this] { OnRecord(); });
  connect(m_pause, &QPushButton::clicked, this, [this] { OnPause(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
  connect(m_view, &QPushButton::clicked, this, [this] { OnView(); });
  LayOut();
  SetPageState(spsIdle);
  // Set before LoadSalvoButtons, which returns at once while this is false.
  m_initialised = true;
  m_panel->AddListener(this);
  LoadSalvoButtons();
  // Comes last, because the panel learns its number of buttons in LoadSalvoButtons, and whether it
  // can scroll depends on that.
  m_scroll->Update();
}

void CSalvoPage::LayOut() {
  auto* salvos = new QGroupBox("Salvos", this);
  auto* arrows = new QWidget(salvos);
  // Three pairs of arrows, 36 apart within a pair and with 12 more between pairs: 0 and 36, 84 and
  // 120, 168 and 204, in a height of 240.
  arrows->setFixedSize(BitmapButton::kArrowSize, 6 * 36 + 2 * 12);
  // Takes a reference to the panel, so m_panel must have been made before LayOut is called.
  m_scroll = std::make_unique<CPanelScrollButtons>(
      arrows, *m_panel,
      std::vector<CPanelScrollButtons::ArrowButton>{{121, Arrow::Top, {0, 0}},
                                                      {122, Arrow::Bottom, {0, 36}},
                                                      {123, Arrow::PageUp, {0, 84}},
                                                      {124, Arrow::PageDown, {0, 120}},
                                                      {125, Arrow::LineUp, {0, 168}},
                                                      {126, Arrow::LineDown, {0, 204}}});
  auto* salvoLayout = new QHBoxLayout(salvos);
  salvoLayout->addWidget(m_panel, 0, Qt::AlignTop);
  salvoLayout->addWidget(arrows, 0, Qt::AlignTop);

  auto* commands = new QVBoxLayout;
  for (QPushButton* button : {m_record, m_pause, m_cancel, m_save, m_clear, m_view}) commands->addWidget(button);
  commands->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(salvos, 0, Qt::AlignTop);
  top->addLayout(commands);
  top->addStretch();

  auto* takeRow = new QHBoxLayout;
  takeRow->addWidget(m_take);
  takeRow->addWidget(m_statusLine, 1);
  takeRow->addWidget(m_recordingLine);

  auto* page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addStretch();
  page->addLayout(takeRow);
}

void CSalvoPage::LoadSalvoButtons() {
  if (!m_initialised || !m_config) return;
  std::vector<SalvoInfo> salvos;
  // Starts as a failure, so an answer that never fills it in does not count as a good one.
  std::int32_t status = -1;
  m_config->GetSalvoConfiguration(&salvos, &status);
  m_buttons.clear();
  m_buttonCount = 0;
  for (const SalvoInfo& info : salvos) {
    // Salvo indexes count from one and panel positions from zero, so index 7 is stored under 6. If
    // two salvos share an index, the later one wins.
    m_buttons[info.mSalvoIndex - 1] = SalvoButton{info.mSalvoID, info.mSalvoName, "", info.mLocal != 0};
    // The count is the highest index, not the number of salvos: indexes 1 and 7 give seven
    // positions, and GetButtonInfo reports the five between them as unused.
    m_buttonCount = std::max(m_buttonCount, info.mSalvoIndex);
  }
  for (auto& [index, button] : m_buttons) {
    // Only local salvos have a file here to take a legend from; the others keep an empty legend
    // and show their name.
    if (const auto file = LocalFileOf(button)) button.legend = lx::salvo::CLxSalvo().GetButtonLegend(*file);
  }
  if (status != 0) return;
  m_panel->raise();
  m_panel->show();
  m_panel->SetButtonSize(76, 45);
  m_panel->SetButtonSpacing(9, 9);
  m_panel->SetNumberOfVirtualButtons(m_buttonCount);
}

std::optional<std::string> CSalvoPage::LocalFileOf(const SalvoButton& button) const {
  // A system salvo has no local file. ButtonPressed relies on this empty result to leave such
  // salvos alone when clearing or saving.
  if (!button.local) return std::nullopt;
  return lx::ardo::LocalSalvoFilePath(m_folder, button.name);
}

// ---- the salvo buttons ----

void CSalvoPage::GetButtonInfo(int, int first, int last, std::vector<VirtualButtonInfo>& info) {
  const auto pressable = kStateButtons[m_state].pressable;
  for (int index = first; index <= last; ++index) {
    // The range includes `last`, and record 0 belongs to `first`: for 20 to 39, index 23 fills
    // record 3. The caller must supply a record for each index, since at() throws beyond the end.
    VirtualButtonInfo& record = info.at(index - first);
    record.mUpColor = palette().color(QPalette::Button);
    record.mDownColor = palette().color(QPalette::Light);
    const auto entry = m_buttons.find(index);
    if (entry == m_buttons.end()) {
      record.mFlags = 0;
      record.mLabel.clear();
      continue;
    }
    const SalvoButton& button = entry->second;
    record.mFlags = VirtualButtonInfo::kInUse | (index == m_selected ? VirtualButtonInfo::kSelected : 0);
    record.mLabel = button.legend.empty() ? button.name : button.legend;
    // While clearing or saving, system salvos stay visible but cannot be pressed, because both
    // actions work on local files.
    if (pressable == StateButtons::kAll || (pressable == StateButtons::kLocal && button.local)) {
      record.mFlags |= VirtualButtonInfo::kEnabled;
    }
  }
}

// What a press does depends on the page state: it selects a salvo, deletes the file of the pressed
// one while clearing, or writes the recording to it while saving.
void CSalvoPage::ButtonPressed(int, int index, int state) {
  // A running or unsaved recording must first be stopped, saved or cancelled; going on would move
  // the page to spsSelected and away from it.
  if (m_state == spsRecording || m_state == spsPaused || m_state == spsRecorded) return;
  if (state == 0) m_selected = index;
  if (state == 0 && m_state != spsSelected && m_state != spsIdle) {
    const auto entry = m_buttons.find(index);
    const std::optional<std::string> file = entry != m_buttons.end() ? LocalFileOf(entry->second) : std::nullopt;
    // The save runs inside the condition of the else branch below. When it succeeds the condition
    // is false, and control falls through to spsSelected with the pressed button selected.
    if (file && m_state == spsClearing) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
    } else if (file && m_state == spsSaving && m_salvoMgr && FAILED(m_salvoMgr->SaveCurrentSalvo(*file))) {
      // The recording is still there and the salvo file as it was: the operator may save again.
      SetStatus(kSaveFailed);
      lx::ardo::Inform(this, kSaveFailed, *file + " could not be written; it is unchanged.",
                       lx::ardo::BoxIcon::Warning);
      // The early return also keeps the failure text: spsRecorded leaves the status line as it is,
      // while spsSelected would overwrite it.
      return SetPageState(spsRecorded);
    }
  }
  SetPageState(spsSelected);
}

// ---- page states ----

const CSalvoPage::SalvoButton* CSalvoPage::Selected() const {
  // Null when nothing is selected (-1) or the position holds no salvo. The pointer leads into
  // m_buttons and becomes invalid when LoadSalvoButtons clears that map.
  const auto entry = m_buttons.find(m_selected);
  return entry == m_buttons.end() ? nullptr : &entry->second;
}

bool CSalvoPage::SelectedIsUsable() const {
  const SalvoButton* button = Selected();
  if (button == nullptr) return false;
  // A system salvo counts as usable without a check; a local one needs its file to be there, and
  // an error while looking counts as not there.
  if (!button->local) return true;
  const std::optional<std::string> file = LocalFileOf(*button);
  std::error_code ignored;
  return file && std::filesystem::exists(*file, ignored);
}

void CSalvoPage::SetPageState(SalvoPageState state) {
  // Set first, because GetButtonInfo reads it when the panel asks for its buttons.
  m_state = state;
  if (m_salvoMgr) {
    if (auto text = lx::ardo::RecordingTextOf(m_salvoMgr.Get())) m_recordingLine->setText(*text);
    if (state == spsSelected) {
      // For a local salvo whose file is gone this gives false: the status line says the salvo is
      // empty, and Take and View are disabled below.
      m_usable = SelectedIsUsable();
      m_statusLine->setText(m_usable ? "" : kSalvoEmpty);
    }
  }
  const bool canRun = state == spsSelected && Selected() != nullptr && m_usable;
  lx::ardo::SetTakeLook(*m_take, canRun);
  m_take->setEnabled(canRun);
  m_view->setEnabled(canRun);
  const StateButtons& buttons = kStateButtons[state];
  m_record->setText(buttons.recordCaption);
  m_record->setEnabled(buttons.recordEnabled);
  m_pause->setText(buttons.pauseCaption);
  m_pause->setEnabled(buttons.pauseEnabled);
  m_cancel->setEnabled(buttons.cancelEnabled);
  m_save->setEnabled(buttons.saveEnabled);
  m_save->setChecked(buttons.saveChecked);
  m_clear->setEnabled(buttons.clearEnabled);
  m_clear->setChecked(buttons.clearChecked);
  m_panel->ConfigureButtons();
}

// ---- recording ----

void CSalvoPage::OnRecord() {
  if (!m_salvoMgr) return;
  // The same button starts and stops. Stopping works from a pause too, and the recording then
  // waits in spsRecorded to be saved or cancelled.
  if (m_state == spsRecording || m_state == spsPaused) {
    m_salvoMgr->SetRecordStatus(rstRecordingStopped);
    return SetPageState(spsRecorded);
  }
  // Only a start that worked changes the page; after a failure the state and the selection stay as
  // they were.
  if (FAILED(m_salvoMgr->SetRecordStatus(rstRecording))) {
    SetStatus(kRecordingFailed);
    lx::ardo::Inform(this, kRecordingFailed, "The recording file could not be created.",
                     lx::ardo::BoxIcon::Warning);
    return;
  }
  // With no selection, cancelling this recording leads back to spsIdle.
  m_selected = -1;
  SetStatus("");
  SetPageState(spsRecording);
}

void CSalvoPage::OnPause() {
  if (!m_salvoMgr || (m_state != spsRecording && m_state != spsPaused)) return;
  // Read once before the state changes, because both the recorder's status and the next page state
  // depend on it.
  const bool pause = m_state == spsRecording;
  m_salvoMgr->SetRecordStatus(pause ? rstRecordingPaused : rstRecording);
  SetPageState(pause ? spsPaused : spsRecording);
}

void CSalvoPage::OnCancel() {
  if (m_salvoMgr) m_salvoMgr->SetRecordStatus(rstNoSalvoFile);
  // A selection can exist here after a failed save, since the press that chose the target had
  // already set it.
  SetPageState(m_selected < 0 ? spsIdle : spsSelected);
}

void CSalvoPage::OnSave() {
  if (m_salvoMgr) m_salvoMgr->SetRecordStatus(rstRecordingStopped);
  // Works as a toggle: the first click waits for a local salvo button to save to, and a second one
  // goes back to spsRecorded with nothing written. The actual save is in ButtonPressed.
  SetPageState(m_state == spsSaving ? spsRecorded : spsSaving);
}

void CSalvoPage::OnClear() {
  if (m_state == spsClearing) return SetPageState(m_selected < 0 ? spsIdle : spsSelected);
  // Drops the selection, so that no button looks chosen before the operator presses the one to
  // clear. Nothing is deleted until then.
  m_selected = -1;
  SetPageState(spsClearing);
}

// ---- running and viewing ----

void CSalvoPage::SetStatus(const char* text) { m_statusLine->setText(text); }

void CSalvoPage::OnTake() {
  const SalvoButton* button = Selected();
  if (button == nullptr) return;
  SetStatus("");
  // A local salvo is executed here from its file, a system salvo by the device control. Both are
  // given m_runSink, so either outcome arrives in OnSalvoComplete.
  if (button->local) {
    const std::optional<std::string> file = LocalFileOf(*button);
    if (!file) return;
    lx::salvo::CLxSalvo salvo;
    salvo.SetLocalDB(m_localDb.Get());
    salvo.SetDevControl(m_devControl.Get());
    salvo.SetUserID(m_userId);
    salvo.SetResultClient(m_runSink.Get());
    salvo.ExecuteSalvoFile(*file);
    return;
  }
  if (!m_devControl) return;
  // The status returned by the call is not used; the status line follows the callback.
  LxStatus ignored = sLxFailed;
  m_devControl->ExecuteSalvo(m_userId, lxbTrue, button->salvoId,
                             static_cast<ILxSalvoClient2Itf*>(m_runSink.Get()), &ignored);
}

// A completion that is not a success is a failure even when no error list follows (the
// controller's answer to a system salvo carries none).
bool CSalvoPage::OnSalvoComplete(LxStatus status) {
  SetStatus(status == sLxSuccess ? kSalvoCompleted : kSalvoFailed);
  return true;
}

void CSalvoPage::OnSalvoErrors(const std::vector<SalvoErrorEntry>& errors) {
  SetStatus(kSalvoFailed);
  std::string text;
  for (const SalvoErrorEntry& error : errors) {
    // Made anew for each entry, so that a failed lookup cannot repeat the previous message.
    // Without a database, an entry "Dest 1" gives the line "Dest 1: ".
    std::string message;
    if (m_localDb) m_localDb->GetLongLxErrorMessageByID(error.eStatus, &message);
    text += error.text + ": " + message + "\n";
  }
  lx::ardo::Inform(this, "Error executing salvo.", text, lx::ardo::BoxIcon::Warning);
}

// A copy that could not be written describes nothing: an older copy must not stand in for it.
std::optional<std::string> CSalvoPage::FetchedCopy(const std::string& path) const {
  const std::string contents = m_fetch(path);
  // With nothing fetched, the path itself is returned and the caller reads from there.
  if (contents.empty()) return path;
  std::ofstream copy(kFetchedSalvoFile, std::ios::trunc);
  // The flush brings a write error to light here; left to the destructor, it would pass unnoticed.
  // The file is truncated for each fetch, so it holds one salvo at a time.
  if (!(copy << contents).flush()) {
    lx::ardo::Log(llmLxWarnings, std::string("Could not write ") + kFetchedSalvoFile + " for " + path + ".");
    return std::nullopt;
  }
  return kFetchedSalvoFile;
}

std::optional<std::string> CSalvoPage::FileToDescribe(const SalvoButton& button) const {
  if (button.local) return LocalFileOf(button);
  std::string stored;
  if (!m_localDb || FAILED(m_localDb->GetSystemSalvoPathByID(button.salvoId, &stored))) return std::nullopt;
  // For controller number 0 the stored path gets the drive in front, so "\dir\a.svo" is fetched as
  // "C:\dir\a.svo". For other numbers the path is resolved and read without a copy.
  if (ReadControllerNumber() == 0) return FetchedCopy("C:" + stored);
  return lx::salvo::ResolveSystemSalvoPath(stored);
}

void CSalvoPage::OnView() {
  const SalvoButton* button = Selected();
  if (button == nullptr) return;
  const std::optional<std::string> file = FileToDescribe(*button);
  if (!file) return;
  lx::salvo::CLxSalvo salvo;
  salvo.SetLocalDB(m_localDb.Get());
  salvo.SetUserID(m_userId);
  salvo.SetDevControl(m_devControl.Get());
  std::vector<std::string> lines;
  salvo.GetPreview(*file, &lines);
  // A preview without lines opens no dialog.
  if (lines.empty()) return;
  CViewSalvoDlg dialog(lines, button->name, this);
  dialog.exec();
}
