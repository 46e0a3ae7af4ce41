/*
 * Builds the event for one operation line and supplies what the events share: the list of errors a
 * run adds to, the status of one item in a call that covers several, and the pause. MakeSalvoEvent
 * chooses the class by keyword alone, and the event keeps its own copy of the operation.
 */
#include "Utilities/SalvoEngine/SalvoEvent.h"

#include <stdexcept>

#include "Platform/Sys/SyncObjects.h"
#include "Utilities/SalvoEngine/SalvoEventClasses.h"
#include "Utilities/Salvo/SalvoWriter.h"

namespace lx::salvo {

std::optional<std::string> CLxSalvoEvent::GetFileLine() const { return FormatLine(m_operation); }

void CLxSalvoEvent::AddError(LxStatus status, std::string sentence) {
  m_errors.push_back({status, std::move(sentence)});
}

LxStatus ItemStatus(std::span<const LxStatus> statuses, std::size_t index, LxStatus overall) {
  // With two statuses and three items, item 2 takes `overall`, or sLxFailed if that is sLxSuccess.
  if (index < statuses.size()) return statuses[index];
  return overall != sLxSuccess ? overall : sLxFailed;
}

std::unique_ptr<CLxSalvoEvent> MakeSalvoEvent(const Operation& operation) {
  switch (operation.keyword) {
    case Keyword::Take:
      return std::make_unique<CLxTakeSalvoEvent>(operation);
    case Keyword::TakeAll:
      return std::make_unique<CLxTakeAllSalvoEvent>(operation);
    case Keyword::SourceLpr:
    case Keyword::SourceLprAll:
    case Keyword::DestLpr:
    case Keyword::DestLprAll:
      return std::make_unique<CLxLockProtectSalvoEvent>(operation);
    case Keyword::Pause:
      return std::make_unique<CLxPauseSalvoEvent>(operation);
    case Keyword::PreviousSource:
    case Keyword::PreviousSourceAll:
      return std::make_unique<CLxPreviousSrcSalvoEvent>(operation);
  }
  throw std::invalid_argument("unknown salvo keyword");
}

bool CLxPauseSalvoEvent::Execute(const SalvoContext& context) {
  // Without the clamp a length of -1 would turn into 4294967295 milliseconds.
  const auto milliseconds = static_cast<std::uint32_t>(std::max(m_operation.milliseconds, 0));
  if (milliseconds == 0) return true;
  if (context.stop != nullptr) {
    context.stop->Wait(milliseconds);
  } else {
    // Nothing else can reach this local event to set it, so the wait runs its full length.
    lx::Event never(true);
    never.Wait(milliseconds);
  }
  // A pause cut short by the stop event still counts as a success.
  return true;
}

std::string CLxPauseSalvoEvent::GetDescription(const SalvoNames&) const {
  return "PAUSE for " + std::to_string(m_operation.milliseconds) + " milliseconds.";
}

void CLxPauseSalvoEvent::Preview(const SalvoContext& context, ReleasedItems&, std::vector<std::string>* lines) {
  lines->push_back(GetDescription(SalvoNames(context.localDb)));
}

}  // namespace lx::salvo
