// What the ES-Bus command set and its router adapter exchange, and the frame record in which the
// interface builds every frame it sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Interfaces/LxTypes.h"

namespace lx::esitf {

// The ES-Bus view of a crosspoint: a matrix, a level number and two ports. 255 and 65535 mean
// "not set" (the pointers' values before a preset).
inline constexpr std::int32_t kNoMatrix = 255;
inline constexpr std::int32_t kNoLevel = 255;
inline constexpr std::int32_t kNoPort = 65535;

struct EsPort {
  std::int32_t matrix = kNoMatrix;
  std::int32_t level = kNoLevel;
  std::int32_t source = kNoPort;
  std::int32_t destination = kNoPort;
};

// One command's result, or one change told by the router side: the port, the lock state and
// its owner where a lock is reported, the ES error code that says what was wrong with a
// request answered sLxInvalidArgument, and the status. A result starts as a failure: only an
// answer of the router side makes it a success.
struct EsCommandStatus {
  EsPort port;
  std::int32_t lockState = lprLxRelease;
  std::int32_t esErrorCode = 0;
  std::int32_t lockOwner = 0;
  LxStatus status = sLxFailed;
};

// What a subscription is for.
enum class EsWatch {
  kSourceLock,       // a source's lock (info field 0x50)
  kDestinationLock,  // a destination's lock (0x51)
  kCrosspoint,       // a destination's source (0x47)
};

// One frame being built or to be sent: at most 256 bytes from its STX. Appending what does not
// fit leaves the record as it was and answers false, so that no frame ever grows past 256.
class EsFrameRecord {
 public:
  static constexpr std::size_t kCapacity = 256;

  bool Append(std::initializer_list<std::uint8_t> bytes) { return Append(bytes.begin(), bytes.size()); }
  bool Append(const std::uint8_t* bytes, std::size_t count) {
    if (count > kCapacity - m_length) return false;
    for (std::size_t i = 0; i < count; ++i) m_bytes[m_length++] = bytes[i];
    return true;
  }
  // Room left for `count` more bytes (and `reserve` bytes that must follow them).
  bool Fits(std::size_t count, std::size_t reserve = 0) const { return count + reserve <= kCapacity - m_length; }
  void Set(std::size_t at, std::uint8_t value) { m_bytes[at] = value; }
  std::uint8_t At(std::size_t at) const { return m_bytes[at]; }
  const std::uint8_t* Data() const { return m_bytes.data(); }
  std::size_t Length() const { return m_length; }

 private:
  std::array<std::uint8_t, kCapacity> m_bytes{};
  std::size_t m_length = 0;
};

}  // namespace lx::esitf
