// The look the panel controls share: the platform's button colours for buttons without colours
// of their own, the 8-point font of their child widgets, and the size of a control's layout grid
// in dialog units of that font.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>

class QPushButton;
class QWidget;

namespace lx::kc5300 {

QColor ButtonFaceColor();       // a button's face, when up
QColor ButtonHighlightColor();  // a button's highlight, when down

// The device buttons' colours: green while sources are chosen, yellow for destinations.
QColor DeviceUpColor(bool sources);
QColor DeviceDownColor(bool sources);

// The platform's font at 8 points with the given weight (100 to 900, 400 normal).
QFont ControlFont(int weight = 400);

// A shown command button of the control in the control font that takes no keyboard focus;
// `toggles`: it stays down until clicked again.
QPushButton* MakeCommandButton(const char* text, QWidget* parent, bool toggles = false);

// Pixels of a size in dialog units: 4 units per average character width, 8 per character height.
QSize DialogUnits(int width, int height);

}  // namespace lx::kc5300
