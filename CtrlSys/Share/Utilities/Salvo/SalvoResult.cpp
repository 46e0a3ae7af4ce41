/*
 * Condenses a run's failure count into one status and passes it to the client, whose answer
 * decides whether the error list follows.
 */
#include "Utilities/Salvo/SalvoResult.h"

namespace lx::salvo {

LxStatus OverallStatus(std::size_t operations, std::size_t failures) {
  if (failures == 0) return sLxSuccess;
  return failures < operations ? sLxPartialSuccess : sLxUnknownCOMError;
}

void ReportResult(CLxSalvoResultClient& client, LxStatus status, const std::vector<SalvoErrorEntry>& errors) {
  if (client.SalvoCompleteCallback(status) && !errors.empty()) client.SalvoErrorDataCallback(errors);
}

}  // namespace lx::salvo
