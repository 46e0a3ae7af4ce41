/*
 * Shows the status a router's control card reports and offers a context menu of controller and
 * erase commands. GeneralStatusPanel turns one status read into labels and lists, and
 * SystemStatusView decides when to read: on "Read", or repeatedly from a timer in auto read.
 * SetDocument must reach the panel, through Refresh, before a read can succeed. Two flags steer
 * the timer, m_autoRead for the user's wish and m_active for whether the view is in use, and a
 * read restarts it only when both are set.
 */
#include "OmniConfig/App/SystemStatusView.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

namespace {

constexpr const char* kEraseWarning =
    "Erasing can take from 30 secs to 5 minutes.\nDo you want to continue?";
// For this product the menu greys several commands on a serial line, see BuildMenu.
constexpr std::uint32_t kSerialGreyedProduct = 71;
// The codes name the kind of memory in an erase command. The argument beside them picks the
// device, 0 or 1 for the two EEPROM sizes, or kAll for all of them.
constexpr std::uint32_t kFlashCode = 1, kEepromCode = 2, kRamCode = 3;
constexpr std::uint32_t kAll = 254;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

GeneralStatusPanel::GeneralStatusPanel(QWidget* parent)
    : QWidget(parent),
      m_alarms(new QListWidget),
      m_supplies(new QListWidget),
      m_fans(new QListWidget),
      m_alarmsLabel(new QLabel("Alarms")),
      m_suppliesLabel(new QLabel("Power Supplies")),
      m_fansLabel(new QLabel("Fans")) {
  // m_labels is filled in this order and indexed by the field ids, so the texts must stay in the
  // order of the ids. "Health:" and "State:" occur twice, for this card and the other one.
  const char* initial[kFieldCount] = {
      "Video Ref 1:", "Video Ref 2:", "AES Ref 1:", "AES Ref 2:", "CPU Reset:", "Card Slot:",
      "Health:", "State:", "Health:", "State:", "Frame ID:", "Control Card:", "Serial EE 1: ",
      "Serial EE 2: ", "Last Timestamp: XXXXXX", ""};
  for (const char* text : initial) m_labels.push_back(new QLabel(text));
  auto* thisCard = new QGroupBox("This Control Card Status");
  auto* thisGrid = new QVBoxLayout(thisCard);
  for (int id : {kCardSlot, kThisHealth, kThisState, kCpuReset}) thisGrid->addWidget(m_labels[id]);
  auto* otherCard = new QGroupBox("Other Card Status");
  auto* otherGrid = new QVBoxLayout(otherCard);
  for (int id : {kOtherHealth, kOtherState}) otherGrid->addWidget(m_labels[id]);
  auto* fields = new QVBoxLayout;
  for (int id : {kFrameId, kControlCard, kVideoRef1, kVideoRef2, kAesRef1, kAesRef2, kSerialEE1,
                 kSerialEE2, kTimestamp}) {
    fields->addWidget(m_labels[id]);
  }
  fields->addWidget(thisCard);
  fields->addWidget(otherCard);
  fields->addStretch();
  auto* lists = new QGridLayout;
  lists->addWidget(m_alarmsLabel, 0, 0);
  // The alarms span three rows, as high as the supplies list, the fans title and the fans list
  // stacked beside them.
  lists->addWidget(m_alarms, 1, 0, 3, 1);
  lists->addWidget(m_suppliesLabel, 0, 1);
  lists->addWidget(m_supplies, 1, 1);
  lists->addWidget(m_fansLabel, 2, 1);
  lists->addWidget(m_fans, 3, 1);
  auto* layout = new QGridLayout(this);
  layout->addLayout(fields, 0, 0);
  layout->addLayout(lists, 0, 1);
  layout->addWidget(m_labels[kMessage], 1, 0, 1, 2);
  m_labels[kMessage]->setWordWrap(true);
}

void GeneralStatusPanel::ShowLists(bool alarms, bool supplies, bool fans) {
  // Each list is shown or hidden together with its title.
  m_alarms->setVisible(alarms);
  m_alarmsLabel->setVisible(alarms);
  m_supplies->setVisible(supplies);
  m_suppliesLabel->setVisible(supplies);
  m_fans->setVisible(fans);
  m_fansLabel->setVisible(fans);
}

void GeneralStatusPanel::Fill(QListWidget& list, const std::vector<std::string>& lines) {
  list.clear();
  for (const std::string& line : lines) list.addItem(Text(line));
}

// Prepares the panel for the document's router and wipes the last status. Only the pointer is
// kept, so the document has to outlive the panel's use of it.
void GeneralStatusPanel::SetDocument(RouterConfigDoc& doc) {
  m_doc = &doc;
  const StatusLayout layout = StatusLayoutFor(doc.Identity());
  m_labels[kFrameId]->setText(Text(layout.frameId));
  m_labels[kControlCard]->setText(Text(layout.controlCard));
  m_labels[kAesRef1]->setText(Text(layout.aes1Label));
  m_labels[kAesRef2]->setText(Text(layout.aes2Label));
  // An empty text means the layout has no such AES reference; ReadStatus later looks at the first
  // label's hidden state to tell.
  m_labels[kAesRef1]->setVisible(!layout.aes1Label.empty());
  m_labels[kAesRef2]->setVisible(!layout.aes2Label.empty());
  m_labels[kTimestamp]->setVisible(layout.showTimestamp);
  m_labels[kVideoRef1]->setVisible(true);
  m_labels[kVideoRef2]->setVisible(layout.showVideoRef2);
  // The serial EEPROM lines stay hidden until a read brings something for them.
  m_labels[kSerialEE1]->setVisible(false);
  m_labels[kSerialEE2]->setVisible(false);
  m_labels[kMessage]->setText("Press the READ Button to update System Status");
  m_labels[kMessage]->setVisible(true);
  for (QListWidget* list : {m_alarms, m_supplies, m_fans}) list->clear();
  ShowLists(false, false, false);
}

bool GeneralStatusPanel::ReadStatus() {
  // The lists are emptied before the read, so a failure leaves no old alarms standing. The labels
  // keep their last texts in that case.
  for (QListWidget* list : {m_alarms, m_supplies, m_fans}) list->clear();
  SystemStatus status;
  if (m_doc == nullptr || !m_doc->ReadSystemStatus(status)) return false;
  const std::uint32_t product = m_doc->ProductId();
  const StatusTexts t = StatusTextsFor(status, product, !m_doc->IsEthernetMode(),
                                       !m_labels[kAesRef1]->isHidden());
  Fill(*m_supplies, t.powerSupplies);
  Fill(*m_alarms, t.alarms);
  Fill(*m_fans, t.fans);
  ShowLists(t.showAlarms, t.showSupplies, t.showFans);
  m_labels[kMessage]->setVisible(!t.message.empty());
  m_labels[kMessage]->setText(Text(t.message));
  m_labels[kVideoRef1]->setText(Text(t.videoRef1));
  m_labels[kVideoRef2]->setText(Text(t.videoRef2));
  // An empty AES text keeps what the label already shows, either the layout's caption or the last
  // value.
  if (!t.aesRef1.empty()) m_labels[kAesRef1]->setText(Text(t.aesRef1));
  if (!t.aesRef2.empty()) m_labels[kAesRef2]->setText(Text(t.aesRef2));
  // A status without a CPU reset text hides the label, so an older one is not taken for current.
  m_labels[kCpuReset]->setVisible(t.cpuReset.has_value());
  if (t.cpuReset) m_labels[kCpuReset]->setText(Text(*t.cpuReset));
  m_labels[kCardSlot]->setText(Text(t.cardSlot));
  m_labels[kThisHealth]->setText(Text(t.thisHealth));
  m_labels[kThisState]->setText(Text(t.thisState));
  m_labels[kOtherHealth]->setText(Text(t.otherHealth));
  m_labels[kOtherState]->setText(Text(t.otherState));
  m_labels[kTimestamp]->setText(Text(t.timestamp));
  std::vector<SerialEEStatusRecord> records;
  // The serial EEPROM status is an extra: if reading it fails, both lines are hidden and the
  // status read still counts as a success.
  const auto [ee1, ee2] = m_doc->ReadSerialEEStatus(records)
                              ? SerialEELines(records, product)
                              : std::pair<std::optional<std::string>, std::optional<std::string>>{};
  m_labels[kSerialEE1]->setVisible(ee1.has_value());
  m_labels[kSerialEE1]->setText(Text(ee1.value_or("Serial EE 1:  ")));
  m_labels[kSerialEE2]->setVisible(ee2.has_value());
  m_labels[kSerialEE2]->setText(Text(ee2.value_or("Serial EE 2:  ")));
  return true;
}

SystemStatusView::SystemStatusView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_read(new QPushButton("Read")),
      m_auto(new QPushButton("Start Auto Read")),
      m_panel(new GeneralStatusPanel),
      m_menu(new QMenu(this)) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_read);
  buttons->addWidget(m_auto);
  buttons->addWidget(new QLabel("(Every 2 secs.)"));
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_panel, 1);
  // The timer runs in short steps and Tick counts them up to the read interval.
  m_timer.setInterval(m_timerPeriodMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
  connect(m_read, &QPushButton::clicked, this, [this] { ReadStatus(); });
  connect(m_auto, &QPushButton::clicked, this, [this] { ToggleAutoRead(); });
  BuildMenu();
}

void SystemStatusView::BuildMenu() {
  QMenu* thisController = m_menu->addMenu("This Controller");
  thisController->addAction("Offline", this, [this] { SetControllerState(0, false); });
  thisController->addAction("Standby", this, [this] { SetControllerState(1, false); });
  QMenu* other = m_menu->addMenu("Other Controller");
  other->addAction("Hold Offline", this, [this] { SetControllerState(2, false); });
  // The one state command limited to Ethernet; the other three are also sent over a serial line.
  other->addAction("Release Offline", this, [this] { SetControllerState(3, true); });
  QAction* reset = thisController->addAction("Reset", this, [this] {
    m_doc.SoftReset("Are you sure you want to reset?", 0);
  });
  QMenu* erase = m_menu->addMenu("Erase");
  erase->addAction("All Flash", this, [this] {
    Erase("This command will erase all Flash, including non-running files.\n", kFlashCode, kAll);
  });
  QMenu* eeproms = erase->addMenu("EEPROMs");
  eeproms->addAction("All", this, [this] {
    Erase("This command will erase everything in all EEPROMs.\n", kEepromCode, kAll);
  });
  QAction* small = eeproms->addAction("512 Byte", this, [this] {
    Erase("This command will erase everything in the 512 Byte EEPROM.\n", kEepromCode, 0);
  });
  QAction* large = eeproms->addAction("2048 Byte", this, [this] {
    Erase("This command will erase everything in the 2048 Byte EEPROM.\n", kEepromCode, 1);
  });
  erase->addAction("All Battery-backed RAM", this, [this] {
    Erase("This command will erase everything in the battery backed up RAM.\n", kRamCode, kAll);
  });
  m_menu->addAction("Recall Last Seriall EE Write Status...", this, [this] {
    m_doc.Messages().Show(kApplicationTitle, m_doc.LastSerialEEStatus(), MessageIcon::kInformation);
  });
  // A serial line to a frame of product 71 takes none of the state, reset or EEPROM commands.
  const std::vector<QAction*> greyed{thisController->menuAction(), other->menuAction(), reset,
                                     small, large};
  // Checked each time the menu opens, because the connection or the product may have changed
  // since. The list is captured by value, as the local one ends with this method.
  connect(m_menu, &QMenu::aboutToShow, this, [this, greyed] {
    const bool off = !m_doc.IsEthernetMode() && m_doc.ProductId() == kSerialGreyedProduct;
    for (QAction* action : greyed) action->setEnabled(!off);
  });
}

void SystemStatusView::contextMenuEvent(QContextMenuEvent* event) {
  m_menu->exec(event->globalPos());
}

// The reason does not matter here: each refresh with a known product resets the panel to its
// prompt to read. Without a product the frame is hidden and the panel left alone.
void SystemStatusView::Refresh(RefreshReason reason) {
  (void)reason;
  const bool known = m_doc.ProductId() != kNoProductId;
  ShowFrame(known);
  if (!known) return;
  m_panel->SetDocument(m_doc);
}

void SystemStatusView::SetActive(bool active) {
  m_active = active;
  // Leaving the view stops the timer but not the auto read itself: m_autoRead stays set, so coming
  // back resumes it without another press.
  if (!active) {
    m_timer.stop();
  } else if (m_autoRead) {
    m_timer.start();
  }
}

bool SystemStatusView::ReadStatus() {
  if (m_doc.ProductId() == kNoProductId) return false;
  // Stopped for the length of the read and of the message box, so that no tick can start a second
  // read inside the first. It runs again only after a success, and only if auto read is on and the
  // view still active.
  m_timer.stop();
  if (!m_panel->ReadStatus()) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to read router status data.",
                          MessageIcon::kExclamation);
    return false;
  }
  if (m_autoRead && m_active) m_timer.start();
  return true;
}

void SystemStatusView::ToggleAutoRead() {
  if (m_doc.ProductId() == kNoProductId) return;
  // Both the button and a failed read in Tick come through here. While auto read is on the "Read"
  // button is disabled, so reads come from the timer alone.
  if (m_autoRead) {
    m_timer.stop();
    m_auto->setText("Auto Upload");
    m_autoRead = false;
    m_read->setEnabled(true);
    return;
  }
  // Counting starts afresh, so the first automatic read comes one full interval after the press
  // and not at once.
  m_ticks = 0;
  m_timer.start();
  m_auto->setText("STOP");
  m_autoRead = true;
  m_read->setEnabled(false);
}

void SystemStatusView::Tick() {
  // Elapsed time is the period times the ticks so far. If the period were 500 and the interval
  // 2000, ticks 1 to 3 would return here and the fourth, at 2000, would read.
  if (m_timerPeriodMs * ++m_ticks < m_readIntervalMs) return;
  m_ticks = 0;
  m_doc.SerialConnection().LogTimeStamp();
  // A failed read ends auto read, which keeps the error message from coming back at every
  // interval. m_autoRead is tested first because a toggle while it is off would switch it on.
  if (!ReadStatus() && m_autoRead) ToggleAutoRead();
}

// Sends one of the state codes given in BuildMenu. Success is silent; a refused mode or a failed
// command brings a message.
void SystemStatusView::SetControllerState(std::uint32_t state, bool ethernetOnly) {
  if (ethernetOnly && !m_doc.IsEthernetMode()) {
    m_doc.Messages().Show(kApplicationTitle, "Command supported in Ethernet Mode only",
                          MessageIcon::kExclamation);
    return;
  }
  if (!m_doc.SetControllerState(state)) {
    m_doc.Messages().Show(kApplicationTitle, "Unable to set the state of the controller.",
                          MessageIcon::kExclamation);
  }
}

void SystemStatusView::Erase(const char* firstLine, std::uint32_t code, std::uint32_t argument) {
  constexpr bool kAskForReset = true;
  // Joins the command's own sentence, which ends in a line break, to the shared warning about the
  // duration, so the text ends with the question to the user.
  m_doc.ExecuteBoardCommand(std::string(firstLine) + kEraseWarning, code, argument, kAskForReset);
}

}  // namespace lx::omniconfig
