// The tally expander's wire protocol (TCP, port 5050 on the device; this system is the client).
//
// A frame is 0x01 0x00 0x00 ",", the command name, ",VFS,1.0", 0x02, the data, 0x03, "00" and
// 0x04. The expander answers with frames of the same shape: a reply's name is the text between
// its first comma and the next comma or 0x02, its data run from the first 0x02 to the 0x03.
// Input states travel as 32 characters ("1" on, "0" off) for inputs 1 to 32, output states as
// 64 characters for outputs 1 to 64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx::panel::tallyexp {

inline constexpr std::uint16_t kDevicePort = 5050;
inline constexpr std::int32_t kInputs = 32;
inline constexpr std::int32_t kOutputs = 64;

inline constexpr char kStartOfFrame = 0x01;
inline constexpr char kStartOfData = 0x02;
inline constexpr char kEndOfData = 0x03;
inline constexpr char kEndOfFrame = 0x04;

// The frame of a command with its data.
std::string BuildFrame(std::string_view command, std::string_view data = {});
// "SRS": the states of outputs 1 to 64.
std::string OutputStatesFrame(const std::vector<bool>& outputs);

struct ExpanderReply {
  std::string name;
  std::string data;
};

// The reply in one frame (from its 0x01 up to its end); nullopt when it does not start with 0x01
// or has no name.
std::optional<ExpanderReply> ParseReply(std::string_view frame);

// Cuts the received byte stream into replies: a reply may arrive in pieces or several in one
// read. Bytes before a frame's 0x01 (a reply that does not start with it) are skipped, and so is
// a frame cut short by the next 0x01 or growing past kMaxFrameBytes without its end; all counted.
class CExpanderReplyReader {
 public:
  static constexpr std::size_t kMaxFrameBytes = 512;

  // Appends received bytes and hands out every reply they complete, in order.
  std::vector<ExpanderReply> Append(std::string_view bytes);
  void Reset() { m_pending.clear(); }
  std::uint64_t SkippedBytes() const { return m_skippedBytes; }

 private:
  void SkipToFrameStart();

  std::string m_pending;
  std::uint64_t m_skippedBytes = 0;
};

}  // namespace lx::panel::tallyexp
