// Any byte stream from an R80, through the blocking message reader and the stream reader (fed in
// reads of up to 7 bytes) and the frame decoder until the stream ends: every message read stays
// within its buffer and its header's lengths.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"

namespace {

void Check(const lx::sbus::CSonyMessage& message) {
  if (message.Length() > lx::sbus::kRot16BufferSize || message.Length() != 8U + message.DataLength()) __builtin_trap();
  if (const auto frame = lx::sbus::ParseSbusFrame(message.Data())) {
    for (const auto& group : lx::sbus::DecodeCrosspointGroups(frame->commandData)) {
      if (group.destination > lx::sbus::kMaxTerminal || group.source > lx::sbus::kMaxTerminal) __builtin_trap();
    }
  }
  char text[256];
  message.FormatHex(text, sizeof text);
}

void FeedStreamReader(const std::uint8_t* data, std::size_t size) {
  lx::sbus::Rot16Reader reader({});
  const auto sink = [](std::uint32_t status, const lx::sbus::CSonyMessage& message) {
    if (status == lx::sbus::kIoOk) Check(message);
  };
  for (std::size_t at = 0; at < size;) {
    const std::size_t read = std::min<std::size_t>(size - at, 1 + data[at] % 7);
    reader.Feed({data + at, read}, sink);
    at += read;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  FeedStreamReader(data, size);  // stays within a socket buffer, so writing it all never blocks
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  int buffer = 262144;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  if (size > 0 && ::send(ends[0], data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
  ::shutdown(ends[0], SHUT_WR);
  for (;;) {
    lx::sbus::CSonyMessage message;
    const std::uint32_t status = message.Receive(ends[1], 1, {});
    if (status == lx::sbus::kIoBadHeader) continue;
    if (status != lx::sbus::kIoOk) break;
    Check(message);
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return 0;
}
