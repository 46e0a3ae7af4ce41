#include "OmniDiag/App/FlashView.h"

#include <QApplication>
#include <QGridLayout>
#include <QProgressDialog>

#include "OmniDiag/Core/FlashDownload.h"

namespace lx::omnidiag {

namespace {

constexpr std::uint8_t kComponents[FlashView::kRowCount] = {0, 1, 2, 16, 17, 18};
constexpr const char* kLabels[FlashView::kRowCount] = {"DIAG File", "MTRX File", "COMM File",
                                                       "PLD0 File", "PLD1 File", "PLD2 File"};
constexpr const char* kNames[FlashView::kRowCount] = {"main", "matrix", "comm",
                                                      "pld0", "pld1", "pld2"};

}  // namespace

void FlashView::FileRow::SetOffered(bool offered) const {
  for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                          static_cast<QWidget*>(browse), static_cast<QWidget*>(progress)}) {
    widget->setVisible(offered);
  }
}

FlashView::FlashView(DiagDocument& document, IMessageSink& sink)
    : DiagView(document, sink, "Flash Memory") {
  auto* grid = new QGridLayout(this);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    FileRow& row = m_rows[i];
    row.component = kComponents[i];
    row.label = new QLabel(kLabels[i], this);
    row.edit = new QLineEdit(this);
    row.edit->setObjectName(QString(kNames[i]) + "File");
    row.edit->setMinimumWidth(320);
    row.browse = new QPushButton("Browse...", this);
    row.progress = new QProgressBar(this);
    row.progress->setObjectName(QString(kNames[i]) + "Progress");
    const int line = static_cast<int>(i);
    grid->addWidget(row.label, line, 0);
    grid->addWidget(row.edit, line, 1);
    grid->addWidget(row.browse, line, 2);
    grid->addWidget(row.progress, line, 3);
    connect(row.browse, &QPushButton::clicked, this, [this, i] {
      const QString path = ChooseFile(false, QString(), "S-record files (*.mx)");
      if (!path.isEmpty()) m_rows[i].edit->setText(path);
    });
  }
  m_status = new QLineEdit(this);
  m_status->setObjectName("status");
  m_status->setReadOnly(true);
  m_write = new QPushButton("Write Flash", this);
  m_write->setObjectName("writeFlash");
  grid->addWidget(m_status, static_cast<int>(kRowCount), 0, 1, 3);
  grid->addWidget(m_write, static_cast<int>(kRowCount), 3);
  connect(m_write, &QPushButton::clicked, this, [this] { WriteFlash(); });
  DocumentChanged();
}

void FlashView::DocumentChanged() {
  DiagDocument& doc = Document();
  if (doc.IsValid()) {
    const bool ethernet = doc.IsEthernetCapableCard();
    const int type = doc.RouterType();
    m_rows[kMain].label->setText(ethernet ? "APP0 File" : "DIAG File");
    m_rows[kMatrix].SetOffered(!ethernet);
    m_rows[kComm].SetOffered(!ethernet);
    m_rows[kPld0].SetOffered(ethernet || (type != 12 && type != 28 && type != 56 && type != 64));
    m_rows[kPld1].SetOffered(ethernet);
    m_rows[kPld2].SetOffered(ethernet);
  }
  ResetProgress();
}

void FlashView::ResetProgress() {
  for (FileRow& row : m_rows) {
    row.progress->setRange(0, 10);
    row.progress->setValue(0);
  }
}

void FlashView::WriteFlash() {
  ResetProgress();
  const auto given = [this](Row row) { return !m_rows[row].edit->text().isEmpty(); };
  if (std::none_of(m_rows.begin(), m_rows.end(),
                   [](const FileRow& row) { return !row.edit->text().isEmpty(); })) {
    return Warn("Unable to write flash.\nPlease Select a File to write first.");
  }
  if (NeedsPldWithMatrixWarning(!m_rows[kPld0].edit->isHidden(), Document().Card().productNumber,
                                given(kPld0), given(kMatrix)) &&
      !Sink().Ask(kProductName,
                  "WARNING: For KM5382 control cards the PLD and Matrix code MUST always be "
                  "loaded at the same time. \n Do you wish to continue?")) {
    return;
  }
  QProgressDialog box("Writing flash...", "Cancel", 0, 0, this);
  box.setObjectName("flashProgress");
  box.setWindowModality(Qt::WindowModal);
  box.setMinimumDuration(0);
  bool written = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Document().SetLinkBusy(true);
  for (FileRow& row : m_rows) {  // a hidden row's file still counts
    if (row.edit->text().isEmpty()) continue;
    if (!Download(row, box)) {
      written = false;
      break;
    }
  }
  Document().SetLinkBusy(false);
  QApplication::restoreOverrideCursor();
  box.close();
  if (written) {
    Inform("Flash was successfully written!");
    Document().AskAndReset(
        "The controller must be reset after a software download.\nDo you want to reset now?");
  }
  ResetProgress();
}

bool FlashView::Download(FileRow& row, QProgressDialog& box) {
  const auto progress = [this, &row, &box](const std::string& status, int position, int range) {
    m_status->setText(QString::fromStdString(status));
    row.progress->setRange(0, std::max(range, 1));
    row.progress->setValue(position);
    box.setLabelText(QString::fromStdString(status));
    box.setRange(0, std::max(range, 1));
    box.setValue(position);
    QApplication::processEvents();  // repaints, and lets the operator cancel
    return !box.wasCanceled();
  };
  const FlashOutcome outcome = DownloadFlashFile(Document().Port(), Sink(),
                                                 row.edit->text().toStdString(), row.component,
                                                 progress);
  if (outcome == FlashOutcome::kCancelled) {
    m_status->setText(QString::fromStdString(FlashComponentName(row.component)) +
                      ": Download cancelled.");
  }
  return outcome == FlashOutcome::kDone;
}

}  // namespace lx::omnidiag
