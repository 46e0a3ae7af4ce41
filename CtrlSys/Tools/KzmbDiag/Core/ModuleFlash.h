// The Flash window's commands, free of any GUI: the four erase commands and Write Flash, which
// downloads the S-record files of the two rows (APP0, then PLD0) over the serial link. Each
// record is checked before anything is sent; the download reports its status text and
// progress and may be cancelled between records. A failed or cancelled row stops Write Flash
// (the module is left in flash write mode, as no exit request follows a failure).
#pragma once

#include <cstdint>
#include <string>

#include "KzmbDiag/Core/KzmbConfigDoc.h"

namespace lx::kzmbdiag {

enum class EraseTarget { kBatteryBackedRam, kEeprom, kApplicationFlash, kFpgaFlash };

struct EraseCommand {
  const char* prompt;
  std::uint8_t code;
  std::uint8_t argument;
  std::uint32_t timeoutMs;
};
const EraseCommand& EraseCommandFor(EraseTarget target);

using FlashOutcome = lx::omniconfig::ImageOutcome;
// Told the status text and the progress (records sent, out of `range`); false cancels.
using FlashProgress = lx::omniconfig::RecordProgress;

inline constexpr std::uint8_t kApplicationImage = 0;  // APP0
inline constexpr std::uint8_t kLogicImage = 16;       // PLD0

class ModuleFlash {
 public:
  explicit ModuleFlash(KzmbConfigDoc& doc) : m_doc(doc) {}

  // Asks first; nothing is sent on no. A confirmed erase offers the board reset.
  bool Erase(EraseTarget target);
  // The two halves of Erase, for a window that is busy only while the module works: the
  // question, then the erase with the reset question.
  bool ConfirmErase(EraseTarget target);
  bool EraseConfirmed(EraseTarget target);
  // One image file into one image code.
  FlashOutcome WriteImage(const std::string& path, std::uint8_t imageCode,
                          const FlashProgress& progress);
  // The rows with a file name, APP0 before PLD0; the success message and the reset question
  // follow only when every chosen row was written.
  FlashOutcome WriteFlash(const std::string& applicationPath, const std::string& logicPath,
                          const FlashProgress& progress);

 private:
  FlashOutcome Fail(const std::string& text);

  KzmbConfigDoc& m_doc;
};

}  // namespace lx::kzmbdiag
