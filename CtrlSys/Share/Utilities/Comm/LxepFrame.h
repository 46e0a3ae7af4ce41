// LXEP framing: the 16-byte header of four network-order words (source, sequence, total
// length, code), the generic reply codes, header builders, word conversion, and a stream
// reader that cuts a TCP byte stream into whole messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lx::lxep {

inline constexpr std::uint32_t kHeaderBytes = 16;
inline constexpr std::uint32_t kHeaderWords = 4;
inline constexpr std::uint32_t kMinReplyBytes = 20;  // header + answered sequence number
inline constexpr std::uint32_t kMaxMessageBytes = 8192;
inline constexpr std::uint32_t kMaxMessageWords = kMaxMessageBytes / 4;

inline constexpr std::uint32_t kReplyBit = 0x80000000u;
inline constexpr std::uint32_t kErrorReply = 0x80000000u;
inline constexpr std::uint32_t kAckReply = 0x80000001u;
inline constexpr std::uint32_t kValuesReply = 0x80000002u;
inline constexpr std::uint32_t kRecordsReply = 0x80000003u;

// Source identifier of the detect request and the status-words request.
inline constexpr std::uint32_t kDetectSourceId = 12;
inline constexpr std::uint32_t kErrorCodeBusy = 6;

// Header word indexes.
enum Word : std::size_t { kSource = 0, kSequence = 1, kLength = 2, kCode = 3, kAnswered = 4 };

std::uint32_t HostToNet(std::uint32_t v);
std::uint32_t NetToHost(std::uint32_t v);

}  // namespace lx::lxep

// Converts n consecutive 32-bit words to network order (toNetwork) or back to host order.
void ConvertWords(std::uint32_t* words, std::size_t n, bool toNetwork);

// Writes a request header (four words) into `out`, converted to network order when asked.
void BuildLxepHeader(std::uint32_t* out, std::uint32_t source, std::uint32_t sequence,
                     std::uint32_t totalLength, std::uint32_t code, bool toNetwork);

// As BuildLxepHeader, plus word 4: the answered sequence number, written exactly as given
// (it is copied from the request, which already holds it in network order).
void BuildLxepReplyHeader(std::uint32_t* out, std::uint32_t source, std::uint32_t sequence,
                          std::uint32_t totalLength, std::uint32_t code,
                          std::uint32_t answeredSequence, bool toNetwork);

namespace lx::lxep {

// Cuts a byte stream into LXEP messages whatever the split of the reads. LXEP carries no start
// marker, so a length word outside [minLength, maxLength] cannot be resynchronised on: the
// reader then reports the stream as broken and the owner drops the connection.
class StreamReader {
 public:
  explicit StreamReader(std::uint32_t minLength = kHeaderBytes,
                        std::uint32_t maxLength = kMaxMessageBytes)
      : m_min(minLength), m_max(maxLength) {}

  void Feed(std::span<const std::uint8_t> bytes);
  // The next whole message (bytes as on the wire), or nothing while one is incomplete or the
  // stream is broken.
  std::optional<std::vector<std::uint8_t>> Next();
  bool Broken() const { return m_broken; }
  std::size_t Pending() const { return m_buffer.size() - m_start; }

 private:
  std::uint32_t m_min;
  std::uint32_t m_max;
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_start = 0;
  bool m_broken = false;
};

// Reads word i (host order) from a network-order byte message; 0 beyond its end.
std::uint32_t WordAt(std::span<const std::uint8_t> message, std::size_t i);

}  // namespace lx::lxep
