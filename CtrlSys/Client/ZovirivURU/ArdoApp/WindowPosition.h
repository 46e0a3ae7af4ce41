// Where a program's main window was (ClientShell's WindowEdges.h under the subkey `model`), with
// the right and bottom edges inclusive, as QRect gives them.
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
