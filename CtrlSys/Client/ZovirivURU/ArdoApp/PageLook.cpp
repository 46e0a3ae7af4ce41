/*
 * Supplies the common look of the pages' buttons and frames, and the wording for the salvo
 * recorder's state. RecordingTextOf asks the recorder and leaves the wording to RecordingText.
 */
#include "PageLook.h"

#include <QVBoxLayout>

#include <optional>

namespace lx::ardo {

QFont PageButtonFont() {
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  font.setWeight(QFont::Normal);
  return font;
}

QPushButton* MakeToggleButton(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // Checkable, so the button stays down after a click until it is clicked again or reset by code.
  button->setCheckable(true);
  button->setFont(PageButtonFont());
  return button;
}

QGroupBox* Framed(const char* title, QWidget* content, QWidget* parent) {
  // The content is aligned top left, so it keeps its preferred size instead of stretching with the
  // frame.
  auto* box = new QGroupBox(title, parent);
  (new QVBoxLayout(box))->addWidget(content, 0, Qt::AlignTop | Qt::AlignLeft);
  return box;
}

QPushButton* MakeTakeButton(QWidget* parent) {
  auto* take = new QPushButton("Take", parent);
  take->setFixedSize(92, 32);
  QFont font = take->font();
  font.setBold(true);
  font.setPointSize(12);
  take->setFont(font);
  // A new Take button starts in the active look, red; SetTakeLook changes colours only and does
  // not enable or disable the button.
  SetTakeLook(*take, true);
  return take;
}

void SetTakeLook(QPushButton& take, bool active) {
  take.setStyleSheet(active ? "QPushButton { background: #ff0000; color: black; }"
                            : "QPushButton { background: #c0c0c0; color: black; }");
}

std::optional<QString> RecordingText(LxRecordStatusType status) {
  switch (status) {
    case rstRecording: return QString("Recording Salvo");
    case rstRecordingPaused: return QString("Salvo Recording Paused");
    case rstRecordingStopped: return QString("Salvo Recorded");
    // No salvo file gives a single space, a real text that blanks a label, unlike the empty
    // optional, which means there is no text to show.
    case rstNoSalvoFile: return QString(" ");
  }
  // Reached for a status value outside the four cases.
  return std::nullopt;
}

std::optional<QString> RecordingTextOf(ILxSalvoMgr3Itf* salvoMgr) {
  // A missing recorder and a failed query both give no text, so callers need not tell them apart.
  if (salvoMgr == nullptr) return std::nullopt;
  LxRecordStatusType status = rstNoSalvoFile;
  if (FAILED(salvoMgr->GetRecordStatus(&status))) return std::nullopt;
  return RecordingText(status);
}

}  // namespace lx::ardo
