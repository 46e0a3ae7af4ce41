/*
 * Builds the frames sent to the expander and cuts the bytes it returns into replies.
 * CExpanderReplyReader keeps an unfinished frame in m_pending between calls and passes each
 * complete one to ParseReply.
 */
#include "ExpanderProtocol.h"

namespace lx::panel::tallyexp {

std::string BuildFrame(std::string_view command, std::string_view data) {
  // Built from single characters because a string literal would end at the first zero byte.
  std::string frame{kStartOfFrame, '\0', '\0', ','};
  frame.append(command);
  frame.append(",VFS,1.0");
  frame.push_back(kStartOfData);
  frame.append(data);
  frame.push_back(kEndOfData);
  frame.append("00");
  frame.push_back(kEndOfFrame);
  return frame;
}

std::string OutputStatesFrame(const std::vector<bool>& outputs) {
  std::string data;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kOutputs); ++i) {
    // Outputs beyond the end of the vector go out as off: three entries still give 64 characters,
    // the last 61 of them "0".
    data.push_back(i < outputs.size() && outputs[i] ? '1' : '0');
  }
  return BuildFrame("SRS", data);
}

std::optional<ExpanderReply> ParseReply(std::string_view frame) {
  if (frame.empty() || frame.front() != kStartOfFrame) return std::nullopt;
  const std::size_t comma = frame.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::size_t nameEnd = frame.find_first_of(std::string_view(",\x02", 2), comma + 1);
  ExpanderReply reply;
  reply.name = std::string(frame.substr(comma + 1, nameEnd == std::string_view::npos ? nameEnd : nameEnd - comma - 1));
  const std::size_t dataStart = frame.find(kStartOfData);
  if (dataStart != std::string_view::npos) {
    const std::string_view data = frame.substr(dataStart + 1);
    // The data also end at the end-of-frame byte or the end of the text, should the 0x03 be
    // absent.
    reply.data = std::string(data.substr(0, data.find_first_of(std::string_view("\x03\x04", 2))));
  }
  return reply;
}

void CExpanderReplyReader::SkipToFrameStart() {
  const std::size_t start = m_pending.find(kStartOfFrame);
  const std::size_t skipped = start == std::string::npos ? m_pending.size() : start;
  m_skippedBytes += skipped;
  m_pending.erase(0, skipped);
}

std::vector<ExpanderReply> CExpanderReplyReader::Append(std::string_view bytes) {
  m_pending.append(bytes);
  std::vector<ExpanderReply> replies;
  for (;;) {
    SkipToFrameStart();
    const std::size_t end = m_pending.find(kEndOfFrame);
    const std::size_t nextStart = m_pending.find(kStartOfFrame, 1);
    // A missing position is npos, the largest value, so this holds only if another start exists
    // and comes before the end, or no end has arrived yet.
    if (nextStart < end) {
      // A frame cut short by the start of the next one.
      m_skippedBytes += nextStart;
      m_pending.erase(0, nextStart);
      continue;
    }
    if (end == std::string::npos) {
      if (m_pending.size() <= kMaxFrameBytes) break;
      // No end in sight: give the frame up and look for the next one after its start byte.
      m_pending.erase(0, 1);
      ++m_skippedBytes;
      continue;
    }
    // A complete frame without a comma gives no reply and is dropped by the erase below.
    if (auto reply = ParseReply(std::string_view(m_pending).substr(0, end + 1))) replies.push_back(std::move(*reply));
    m_pending.erase(0, end + 1);
  }
  return replies;
}

}  // namespace lx::panel::tallyexp
