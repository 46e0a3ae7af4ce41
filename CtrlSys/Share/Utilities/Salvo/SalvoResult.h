// How a salvo reports its outcome: the overall status of a run and its list of errors, given to
// a result client (the distributor's executor, panel objects, client sinks).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

// One error of one take or lock/protect entry: the status the device-control call gave for it
// and the sentence that names what failed.
struct SalvoErrorEntry {
  LxStatus eStatus = sLxSuccess;
  std::string text;

  bool operator==(const SalvoErrorEntry&) const = default;
};

class CLxSalvoResultClient {
 public:
  // The overall status of the run; true when the client wants the error list as well.
  virtual bool SalvoCompleteCallback(LxStatus status) = 0;
  virtual void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) = 0;
  virtual ~CLxSalvoResultClient() = default;
};

namespace lx::salvo {

// sLxSuccess when no operation failed (also for a salvo without operations),
// sLxPartialSuccess when some but not all failed, sLxUnknownCOMError when all failed.
LxStatus OverallStatus(std::size_t operations, std::size_t failures);

// Completion first; the error list only when the client asks for it and it is not empty.
void ReportResult(CLxSalvoResultClient& client, LxStatus status, const std::vector<SalvoErrorEntry>& errors);

}  // namespace lx::salvo
