// Window "Arrange Icons": the minimised views side by side along the bottom of the area, left
// to right in the order they were made, a row above when one is full. Views shown normally or
// hidden stay where they are.
#pragma once

class QMdiArea;

namespace lx::omnidiag {

void ArrangeIcons(QMdiArea& area);

}  // namespace lx::omnidiag
