#include "OmniDiag/Core/FlashDownload.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "OmniDiag/Core/RouterTables.h"
#include "Utilities/Comm/SRecords.h"

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;

constexpr std::uint32_t kSecondRecordMs = 2000, kRecordMs = 500;
constexpr int kSecondRecordRetries = 35, kRecordRetries = 3;
constexpr std::uint32_t kRecordDelayMs = 100;
constexpr auto kRecordPause = std::chrono::milliseconds(10);

int SendBuilt(DiagnosticCommPort& port, IMessageSink& sink, const std::string& record,
              std::uint8_t component, std::uint32_t timeoutMs, int retries) {
  std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
  const int result = port.TransactFrame(port.BuildTextLine(record, component), reply.data(),
                                        reply.size(), lx::lxsp::kAck, timeoutMs, retries,
                                        kRecordDelayMs);
  ReportCommResult(sink, result);
  return result;
}

}  // namespace

std::string FlashComponentName(std::uint8_t component) {
  // The communications card's application is named with its image already.
  return component <= 1 ? ComponentName(component, 1) + " Appl" : ComponentName(component, 1);
}

FlashOutcome DownloadFlashFile(DiagnosticCommPort& port, IMessageSink& sink,
                               const std::string& path, std::uint8_t component,
                               const FlashProgress& progress) {
  const auto warn = [&sink](const std::string& text) {
    sink.Show(kProductName, text, MessageIcon::kExclamation);
    return FlashOutcome::kFailed;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return warn("Could not open file: \n" + path);
  std::vector<std::string> records;
  std::string error;
  if (!lx::ReadSRecordFile(file, path, records, error)) return warn(error);
  const std::string name = FlashComponentName(component);
  const int range = static_cast<int>(records.size());
  const auto step = [&](const std::string& status, int position) {
    return progress(name + status, position, range);
  };

  if (!step(": Entering Flash Write mode.", 0)) return FlashOutcome::kCancelled;
  if (port.EnterFlashMode(component) != kSuccess) {
    progress(name + ": Problem entering Flash Write mode", 0, range);
    return warn(name + ": Problem entering Flash Write mode");
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (!step(": Writing SRecord #" + std::to_string(number), number)) {
      return FlashOutcome::kCancelled;
    }
    if (i == 0) {  // finds the text-line form the card accepts
      if (port.SendTextLine(records[0], component) != kSuccess) {
        return warn("Problem writing first Srecord");
      }
    } else if (i == 1) {
      if (SendBuilt(port, sink, records[1], component, kSecondRecordMs, kSecondRecordRetries) !=
          kSuccess) {
        return warn("Problem writing first S record");
      }
    } else {
      if (SendBuilt(port, sink, records[i], component, kRecordMs, kRecordRetries) != kSuccess) {
        return warn("Problem writing S records");
      }
      std::this_thread::sleep_for(kRecordPause);
    }
  }
  if (records.empty()) return warn("Problem writing first Srecord");
  if (!step(": Exiting Flash Download mode.", range)) return FlashOutcome::kCancelled;
  if (port.LeaveFlashMode(component) != kSuccess) {
    return warn(name + ": Problem exiting Flash Write mode");
  }
  return FlashOutcome::kDone;
}

bool NeedsPldWithMatrixWarning(bool pld0Offered, int cardNumber, bool pld0Given,
                               bool matrixGiven) {
  return pld0Offered && (cardNumber < 0 || cardNumber == 209) && pld0Given != matrixGiven;
}

}  // namespace lx::omnidiag
