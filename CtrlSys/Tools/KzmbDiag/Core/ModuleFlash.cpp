#include "KzmbDiag/Core/ModuleFlash.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "Utilities/Comm/SRecords.h"
#include "OmniConfig/Core/ImageTransfer.h"

namespace lx::kzmbdiag {

namespace {

constexpr std::uint32_t kSecondRecordMs = 2000, kRecordMs = 500, kRetryPauseMs = 100;
constexpr int kSecondRecordRetries = 35, kRecordRetries = 3;
constexpr std::uint32_t kExitFlashWriteMs = 120000;
constexpr auto kRecordPause = std::chrono::milliseconds(10);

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
  return ConfirmErase(target) && EraseConfirmed(target);
}

bool ModuleFlash::ConfirmErase(EraseTarget target) {
  return m_doc.Messages().Ask(kToolTitle, EraseCommandFor(target).prompt,
                              lx::omniconfig::MessageIcon::kNone);
}

bool ModuleFlash::EraseConfirmed(EraseTarget target) {
  const EraseCommand& command = EraseCommandFor(target);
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
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail("Could not open file: \n" + path);
  std::vector<std::string> records;
  std::string error;
  if (!ReadSRecordFile(file, path, records, error)) return Fail(error);
  const std::string name = lx::omniconfig::ImageName(imageCode);
  const int range = static_cast<int>(records.size());
  if (!progress(name + ": Entering Flash Write mode.", 0, range)) return FlashOutcome::kCancelled;
  if (!m_doc.EnterFlashWrite(imageCode)) return Fail(name + ": Problem entering Flash Write mode");
  if (const FlashOutcome sent = SendRecords(records, imageCode, name, progress);
      sent != FlashOutcome::kDone) {
    return sent;
  }
  if (!progress(name + ": Exiting Flash Download mode.", range, range)) {
    return FlashOutcome::kCancelled;
  }
  if (!m_doc.ExitFlashWrite(imageCode, kExitFlashWriteMs)) {
    return Fail(name + ": Problem exiting Flash Write mode");
  }
  return FlashOutcome::kDone;
}

FlashOutcome ModuleFlash::SendRecords(const std::vector<std::string>& records,
                                      std::uint8_t imageCode, const std::string& name,
                                      const FlashProgress& progress) {
  const int range = static_cast<int>(records.size());
  if (records.empty()) return Fail("Problem writing first Srecord");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (!progress(name + ": Writing SRecord #" + std::to_string(number), number, range)) {
      return FlashOutcome::kCancelled;
    }
    if (i == 0) {
      if (!m_doc.SendFirstRecord(records[0], imageCode)) return Fail("Problem writing first Srecord");
    } else if (i == 1) {
      if (!m_doc.SendRecord(records[1], imageCode, kSecondRecordMs, kSecondRecordRetries,
                            kRetryPauseMs)) {
        return Fail("Problem writing first S record");
      }
    } else {
      if (!m_doc.SendRecord(records[i], imageCode, kRecordMs, kRecordRetries, kRetryPauseMs)) {
        return Fail("Problem writing S records");
      }
      std::this_thread::sleep_for(kRecordPause);
    }
  }
  return FlashOutcome::kDone;
}

FlashOutcome ModuleFlash::WriteFlash(const std::string& applicationPath,
                                     const std::string& logicPath, const FlashProgress& progress) {
  if (applicationPath.empty() && logicPath.empty()) {
    return Fail("Unable to write flash.\nPlease Select a File to write first.");
  }
  const std::pair<const std::string&, std::uint8_t> rows[] = {
      {applicationPath, kApplicationImage}, {logicPath, kLogicImage}};
  for (const auto& [path, code] : rows) {
    if (path.empty()) continue;
    if (const FlashOutcome row = WriteImage(path, code, progress); row != FlashOutcome::kDone) {
      return row;
    }
  }
  m_doc.Messages().Show(kToolTitle, "Flash was successfully written!",
                        lx::omniconfig::MessageIcon::kInformation);
  m_doc.SoftReset(
      "The controller must be reset after a software download.\nDo you want to reset now?", 0);
  return FlashOutcome::kDone;
}

}  // namespace lx::kzmbdiag
