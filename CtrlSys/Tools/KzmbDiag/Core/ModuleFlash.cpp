/*
 * Runs the erase commands and the image downloads through the document, and offers a reset after
 * each success. Erasing is split into a question and the work, both driven by one table entry per
 * target. Write Flash handles its rows in turn and goes on only while each one reports kDone.
 */
#include "KzmbDiag/Core/ModuleFlash.h"

namespace lx::kzmbdiag {

namespace {

constexpr std::uint32_t kExitFlashWriteMs = 120000;

// Indexed by the value of EraseTarget, so the entries must keep the order of its enumerators. The
// last two share code 1 and differ only in the argument, 0 or 1. Timeouts are in milliseconds:
// 210000 is three and a half minutes.
constexpr EraseCommand kEraseCommands[] = {
    {"This command will erase everything in the battery backed up RAM.\nDo you want to continue?",
     3, 0, 500},
    {"This command will erase everything in EEPROM.\nDo you want to continue?", 2, 0, 90000},
    {"This command will erase everything in the Application Flash.\nDo you want to continue?", 1,
     0, 210000},
    {"This command will erase everything in the FPGA Flash.\nDo you want to continue?", 1, 1,
     210000},
};

}  // namespace

const EraseCommand& EraseCommandFor(EraseTarget target) {
  return kEraseCommands[static_cast<int>(target)];
}

bool ModuleFlash::Erase(EraseTarget target) {
  // The short circuit keeps the erase from being sent when the answer is no.
  return ConfirmErase(target) && EraseConfirmed(target);
}

bool ModuleFlash::ConfirmErase(EraseTarget target) {
  return m_doc.Messages().Ask(kToolTitle, EraseCommandFor(target).prompt,
                              lx::omniconfig::MessageIcon::kNone);
}

bool ModuleFlash::EraseConfirmed(EraseTarget target) {
  const EraseCommand& command = EraseCommandFor(target);
  // A failed erase ends here, before the reset question.
  if (!m_doc.Erase(command.code, command.argument, command.timeoutMs)) return false;
  m_doc.SoftReset("The board must be reset after this operation.\nDo you want to reset now?", 0);
  return true;
}

FlashOutcome ModuleFlash::Fail(const std::string& text) {
  m_doc.Messages().Show(kToolTitle, text, lx::omniconfig::MessageIcon::kExclamation);
  return FlashOutcome::kFailed;
}

FlashOutcome ModuleFlash::WriteImage(const std::string& path, std::uint8_t imageCode,
                                     const FlashProgress& progress) {
  return lx::omniconfig::WriteImageOverSerial(m_doc.ImageTarget(kExitFlashWriteMs), path,
                                              imageCode, progress);
}

FlashOutcome ModuleFlash::WriteFlash(const std::string& applicationPath,
                                     const std::string& logicPath, const FlashProgress& progress) {
  if (applicationPath.empty() && logicPath.empty()) {
    return Fail("Unable to write flash.\nPlease Select a File to write first.");
  }
  // The pairs hold references to the two parameters, so no path is copied. The array order is the
  // download order.
  const std::pair<const std::string&, std::uint8_t> rows[] = {
      {applicationPath, kApplicationImage}, {logicPath, kLogicImage}};
  for (const auto& [path, code] : rows) {
    if (path.empty()) continue;
    // The first row that is not done ends the run with its own outcome, so after a failed or
    // cancelled APP0 no PLD0 is sent and neither the success message nor the reset question
    // appears.
    if (const FlashOutcome row = WriteImage(path, code, progress); row != FlashOutcome::kDone) {
      return row;
    }
  }
  m_doc.Messages().Show(kToolTitle, "Flash was successfully written!",
                        lx::omniconfig::MessageIcon::kInformation);
  m_doc.SoftReset(
      "The controller must be reset after a software download.\nDo you want to reset now?", 0);
  // The outcome is kDone whatever the answer to the reset question, as the images are already
  // written.
  return FlashOutcome::kDone;
}

}  // namespace lx::kzmbdiag
