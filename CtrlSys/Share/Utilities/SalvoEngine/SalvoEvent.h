// The events of a salvo: one per operation line, each running its operation through the
// device-control interface, collecting an error sentence for every part that failed, describing
// itself in one sentence and previewing what would stop it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/SalvoEngine/SalvoNames.h"
#include "Utilities/Salvo/SalvoOperation.h"
#include "Utilities/Salvo/SalvoResult.h"

class CLogFileManager2;

namespace lx {
class Event;
}

namespace lx::salvo {

// What an event acts through and in whose name. The interfaces are held by the salvo.
struct SalvoContext {
  ILxDevControl2Itf* devControl = nullptr;
  ILxLocalDB6Itf* localDb = nullptr;
  std::int32_t userId = 0;
  LxBoolean allowTielines = lxbTrue;
  lx::Event* stop = nullptr;  // ends a pause early when set; may be null
  // The device control's takes to many destinations in one call, where it has them; may be null.
  ILxDevMultiTakeItf* multiTake = nullptr;
  // Where an event's exception is logged; may be null.
  CLogFileManager2* log = nullptr;
};

// (device, virtual level, direction) items that earlier lines of a previewed salvo release.
using ReleasedItems = std::set<std::tuple<std::int32_t, std::int32_t, LxDevDirection>>;

class CLxSalvoEvent {
 public:
  explicit CLxSalvoEvent(const Operation& operation) : m_operation(operation) {}
  virtual ~CLxSalvoEvent() = default;
  CLxSalvoEvent(const CLxSalvoEvent&) = delete;
  CLxSalvoEvent& operator=(const CLxSalvoEvent&) = delete;

  // True when the whole operation succeeded; each refused take or lock/protect entry adds an
  // error entry with its own status. Calls that fail as a whole add none.
  virtual bool Execute(const SalvoContext& context) = 0;
  virtual std::string GetDescription(const SalvoNames& names) const = 0;
  // Appends the description, then one line per obstacle found (a dry run: only queries).
  virtual void Preview(const SalvoContext& context, ReleasedItems& released, std::vector<std::string>* lines) = 0;

  const std::vector<SalvoErrorEntry>& GetErrors() const { return m_errors; }
  // The event's file line with its "\n".
  std::optional<std::string> GetFileLine() const;
  const Operation& GetOperation() const { return m_operation; }

 protected:
  void AddError(LxStatus status, std::string sentence);

  const Operation m_operation;
  std::vector<SalvoErrorEntry> m_errors;
};

// The event of one operation line.
std::unique_ptr<CLxSalvoEvent> MakeSalvoEvent(const Operation& operation);

// The status of item `index` of a call that answered per item: its own when the call gave one,
// else the call's overall status, else a failure (an item without an answer did not succeed).
LxStatus ItemStatus(std::span<const LxStatus> statuses, std::size_t index, LxStatus overall);

}  // namespace lx::salvo
