#include "OmniConfig/Core/SerialImageTransfer.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "OmniConfig/Core/ImageTransfer.h"
#include "Utilities/Comm/SRecords.h"

namespace lx::omniconfig {

namespace {

using lx::lxsp::kSuccess;

// The card erases the image when the first record comes and may answer busy meanwhile: the
// first two records get more time and retries than the rest.
struct RecordTiming {
  std::uint32_t timeoutMs;
  int retries;
  std::uint32_t retryPauseMs;
};
constexpr RecordTiming kFirstRecord{2000, 15, 200};
constexpr RecordTiming kSecondRecord{2000, 35, 100};
constexpr RecordTiming kFurtherRecord{500, 3, 100};
constexpr auto kRecordPause = std::chrono::milliseconds(10);

class SerialImageWriter {
 public:
  SerialImageWriter(const SerialImageTarget& target, std::uint8_t code,
                    const RecordProgress& progress)
      : m_target(target), m_code(code), m_name(ImageName(code)), m_progress(progress) {}

  ImageOutcome Write(const std::vector<std::string>& records) {
    const int range = static_cast<int>(records.size());
    if (!m_progress(m_name + ": Entering Flash Write mode.", 0, range)) {
      return ImageOutcome::kCancelled;
    }
    if (!Shown(m_target.link.Command40(m_target.address, m_code))) {
      return Fail(m_name + ": Problem entering Flash Write mode");
    }
    if (records.empty()) return Fail("Problem writing first Srecord");
    for (std::size_t i = 0; i < records.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      if (!m_progress(m_name + ": Writing SRecord #" + std::to_string(number), number, range)) {
        return ImageOutcome::kCancelled;
      }
      if (!Shown(SendRecord(records[i], TimingOf(i)))) return Fail(RecordFailureText(i));
      if (i >= 2) std::this_thread::sleep_for(kRecordPause);
    }
    if (!m_progress(m_name + ": Exiting Flash Download mode.", range, range)) {
      return ImageOutcome::kCancelled;
    }
    if (!Shown(m_target.link.Command42(m_target.address, m_code, m_target.exitTimeoutMs))) {
      return Fail(m_name + ": Problem exiting Flash Write mode");
    }
    return ImageOutcome::kDone;
  }

  ImageOutcome Fail(const std::string& text) {
    m_target.messages.Show(m_target.caption, text, MessageIcon::kExclamation);
    return ImageOutcome::kFailed;
  }

 private:
  static const RecordTiming& TimingOf(std::size_t index) {
    return index == 0 ? kFirstRecord : index == 1 ? kSecondRecord : kFurtherRecord;
  }
  static const char* RecordFailureText(std::size_t index) {
    return index == 0   ? "Problem writing first Srecord"
           : index == 1 ? "Problem writing first S record"
                        : "Problem writing S records";
  }

  int SendRecord(const std::string& record, const RecordTiming& timing) {
    std::vector<std::uint8_t> data{m_code};
    data.insert(data.end(), record.begin(), record.end());
    const auto frame = lx::lxsp::MakeFrame(m_target.address, 0x41, data);
    return m_target.link.TransactDefault(frame, timing.timeoutMs, timing.retries,
                                         timing.retryPauseMs);
  }

  // True on success; a failure shows the link's status text (none for a silent card).
  bool Shown(int status) {
    if (status == kSuccess) return true;
    if (const std::string text = SerialStatusText(status); !text.empty()) {
      m_target.messages.Show(m_target.caption, text, MessageIcon::kExclamation);
    }
    return false;
  }

  const SerialImageTarget& m_target;
  const std::uint8_t m_code;
  const std::string m_name;
  const RecordProgress& m_progress;
};

}  // namespace

ImageOutcome WriteImageOverSerial(const SerialImageTarget& target, const std::string& path,
                                  std::uint8_t code, const RecordProgress& progress) {
  SerialImageWriter writer(target, code, progress);
  std::ifstream file(path, std::ios::binary);
  if (!file) return writer.Fail("Could not open file: \n" + path);
  std::vector<std::string> records;
  std::string error;
  if (!ReadSRecordFile(file, path, records, error)) return writer.Fail(error);
  return writer.Write(records);
}

}  // namespace lx::omniconfig
