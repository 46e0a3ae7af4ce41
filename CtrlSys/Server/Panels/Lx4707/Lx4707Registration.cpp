// The panel server serves tag "4707" with this model.
#include "Lx4707.h"

namespace lx::panel {
namespace {

const bool kRegistered = [] {
  PanelModels().Register("4707", [] { return std::make_unique<CLx4707>(); });
  return true;
}();

}  // namespace
}  // namespace lx::panel
