// What the pages of the control sheet share in their look: the font of the buttons they make at
// run time, those push-like toggle buttons, the "Take" button (red while it can take, grey
// while it cannot), and the recording text that tells the salvo recorder's state.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QPushButton>
#include <QString>

#include <optional>

#include "Interfaces/KC5300CO.h"

namespace lx::ardo {

// "MS Sans Serif", 8 points, weight 400.
QFont PageButtonFont();

// A push-like toggle button in the page button font.
QPushButton* MakeToggleButton(const QString& caption, QWidget* parent);

// A group box with `title` around `content`.
QGroupBox* Framed(const char* title, QWidget* content, QWidget* parent);

// The 92 x 32 "Take" button; SetTakeLook switches it between red (active) and grey.
QPushButton* MakeTakeButton(QWidget* parent);
void SetTakeLook(QPushButton& take, bool active);

// The recording text for a salvo recorder state; nothing for a state it does not know.
std::optional<QString> RecordingText(LxRecordStatusType status);
// The recorder's state as that text, or nothing without a recorder or an answer.
std::optional<QString> RecordingTextOf(ILxSalvoMgr3Itf* salvoMgr);

}  // namespace lx::ardo
