// The frame buffer of the client protocol: a 16-byte header of four network-order words
// (protocol 14, sequence number, total length, code) and the body, at most 131071 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Utilities/EECP/EECPWire.h"

// Growing a buffer beyond 131072 bytes.
class CEECPBufferException {};

class CEECPBuffer {
 public:
  CEECPBuffer();
  CEECPBuffer(const CEECPBuffer& other);
  CEECPBuffer& operator=(const CEECPBuffer& other);
  CEECPBuffer(CEECPBuffer&&) noexcept = default;
  CEECPBuffer& operator=(CEECPBuffer&&) noexcept = default;

  // Makes room for n bytes, keeping the used ones; throws CEECPBufferException above 131072.
  void Grow(std::uint32_t n);

  std::uint8_t* Data() { return m_data.get(); }
  const std::uint8_t* Data() const { return m_data.get(); }
  std::uint32_t Length() const { return m_length; }
  std::uint32_t Capacity() const { return m_capacity; }
  void SetLength(std::uint32_t n);

  std::uint32_t Word(std::uint32_t index) const;  // header or body word by index
  void SetWord(std::uint32_t index, std::uint32_t value);
  std::uint32_t ProtocolId() const { return Word(0); }
  std::uint32_t Sequence() const { return Word(1); }
  std::uint32_t Code() const { return Word(3); }
  // The sequence number a reply answers (word 4), when the frame is long enough to hold it.
  std::optional<std::uint32_t> AnsweredSequence() const;

  // Request or asynchronous message: header with sequence number `seq`, length 16.
  void StartRequest(std::uint32_t code, std::uint32_t seq);
  // Reply to `received`: as a request, plus the received sequence number at bytes 16-19.
  void StartReply(const CEECPBuffer& received, std::uint32_t code, std::uint32_t seq);
  // Reply to a frame known only by its sequence number (a frame that could not be read whole).
  void StartReply(std::uint32_t answeredSeq, std::uint32_t code, std::uint32_t seq);
  // Error replies: the status at bytes 20-23.
  void AppendStatus(std::uint32_t status);
  void Append(std::span<const std::uint8_t> bytes);
  // Writes the length into word 2 (done before every send).
  void SealLength() { SetWord(2, m_length); }

  // Fields after the header (requests) or after the answered sequence number (replies).
  std::span<const std::uint8_t> Fields() const;
  std::span<const std::uint8_t> Bytes() const { return {m_data.get(), m_length}; }

 private:
  std::unique_ptr<std::uint8_t[]> m_data;
  std::uint32_t m_length = 0;
  std::uint32_t m_capacity = 0;
};

namespace lx::eecp {

// Checks a received header: protocol 14 and a total length of 16 to 131071.
bool IsSoundHeader(std::span<const std::uint8_t> header);

// The message's fields as they go after a frame's header.
template <class Msg>
std::vector<std::uint8_t> EncodedFields(const Msg& msg) {
  std::vector<std::uint8_t> body;
  Writer w(body);
  msg.Encode(w);
  return body;
}

// The most items of `item`'s size that a list request with `request`'s leading words carries in
// one frame: one item more, and the client does not send it.
template <class Msg, class Item>
std::size_t MostItemsInOneFrame(Msg request, const Item& item) {
  request.items.clear();
  const std::size_t empty = EncodedFields(request).size();
  request.items.push_back(item);
  const std::size_t each = EncodedFields(request).size() - empty;
  return (kMaxFrameLength - kHeaderSize - empty) / each;
}

// Appends the message's fields to a started frame and writes its length.
template <class Msg>
void AppendFields(CEECPBuffer& buf, const Msg& msg) {
  buf.Append(EncodedFields(msg));
  buf.SealLength();
}

// Builds a whole frame in a buffer: header, then the message's fields.
template <class Msg>
void EncodeRequest(CEECPBuffer& buf, std::uint32_t seq, const Msg& msg) {
  buf.StartRequest(Msg::kCode, seq);
  AppendFields(buf, msg);
}

template <class Msg>
void EncodeReply(CEECPBuffer& buf, std::uint32_t seq, std::uint32_t answeredSeq, const Msg& msg) {
  buf.StartReply(answeredSeq, Msg::kCode, seq);
  AppendFields(buf, msg);
}

// Decodes the fields of a received frame; throws DecodeError when they do not fit.
template <class Msg>
Msg Decode(const CEECPBuffer& frame) {
  Reader r(frame.Fields());
  return Msg::Decode(r);
}

}  // namespace lx::eecp
