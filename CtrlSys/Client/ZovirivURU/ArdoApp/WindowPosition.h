// Where a program's main window was, kept per user in the registry under
// HKEY_CURRENT_USER\SOFTWARE\Quorvex\<model> as the REG_DWORD values WindowPos_L, WindowPos_R,
// WindowPos_T and WindowPos_B (the window rectangle's edges in screen coordinates). Failures are
// silent: the position is then simply not saved or not restored.
#pragma once

#include <QRect>

#include <optional>
#include <string>

namespace lx::ardo {

void SaveWindowPosition(const std::string& model, const QRect& frame);

// The saved top-left corner; nothing without a saved WindowPos_L or when the saved rectangle is
// empty. Missing other values count as 0.
std::optional<QPoint> SavedWindowPosition(const std::string& model);

}  // namespace lx::ardo
