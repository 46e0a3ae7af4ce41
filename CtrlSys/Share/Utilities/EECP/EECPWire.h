// Byte-level encoding of client-protocol bodies: 32-bit words in network order, short names,
// counted UTF-8 and wide text, raw byte blocks. The rest of the code sees UTF-8 strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::eecp {

// A client-protocol frame is an LXEP frame whose first word is 14; header and generic replies
// are LXEP's.
inline constexpr std::uint32_t kProtocolId = 14;
inline constexpr std::uint32_t kHeaderSize = lx::lxep::kHeaderBytes;
inline constexpr std::uint32_t kMaxFrameLength = 131071;
inline constexpr std::uint32_t kBufferCapacity = 131072;
inline constexpr std::uint32_t kReplyBit = lx::lxep::kReplyBit;
inline constexpr std::uint32_t kErrorReply = lx::lxep::kErrorReply;
inline constexpr std::uint32_t kAckReply = lx::lxep::kAckReply;
inline constexpr std::uint32_t kMultiStatusReply = lx::lxep::kValuesReply;

// A body that ends before its fields do, or announces more items than it can hold.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends encoded fields to a byte vector.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}

  void Word(std::uint32_t value);
  void Words(std::span<const std::uint32_t> values);
  // 8 UTF-16 units padded with spaces; a longer name is cut at 8 units.
  void ShortName(const std::string& name);
  // 8 bytes of the system code page (Latin-1) padded with 0x20; other characters go as '?'.
  void NarrowShortName(const std::string& name);
  void CountedUtf8(const std::string& text);
  void CountedWide(const std::string& text);
  void Bytes(std::span<const std::uint8_t> bytes);  // count, then the bytes
  void Raw(std::span<const std::uint8_t> bytes);    // the bytes alone
  std::size_t Size() const { return m_out.size(); }

 private:
  void Units(std::u16string_view units);  // UTF-16 units, each in network order

  std::vector<std::uint8_t>& m_out;
};

// Reads fields from a byte range; every read checks the remaining length.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : m_in(in) {}

  std::uint32_t Word();
  std::string ShortName();
  std::string NarrowShortName();
  std::string CountedUtf8();
  std::string CountedWide();
  std::vector<std::uint8_t> Bytes();
  std::vector<std::uint8_t> Raw(std::size_t n);
  // A count of items each at least `minItemSize` bytes long: refuses counts the rest cannot hold.
  std::uint32_t Count(std::size_t minItemSize);
  std::size_t Remaining() const { return m_in.size() - m_pos; }
  void Expect(std::size_t n) const;

 private:
  std::span<const std::uint8_t> m_in;
  std::size_t m_pos = 0;
};

inline void PutWord(std::uint8_t* p, std::uint32_t v) {
  v = lx::lxep::HostToNet(v);
  std::memcpy(p, &v, 4);
}
inline std::uint32_t GetWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return lx::lxep::NetToHost(v);
}

// Records made only of 32-bit words declare `static constexpr auto kFields = std::tuple{&T::a, ...}`
// and get their encoding from these two templates.
template <class T>
concept WordRecord = requires { T::kFields; };

template <WordRecord T>
void Put(Writer& w, const T& rec) {
  std::apply([&](auto... f) { (w.Word(static_cast<std::uint32_t>(rec.*f)), ...); }, T::kFields);
}

template <WordRecord T>
void Get(Reader& r, T& rec) {
  std::apply(
      [&](auto... f) {
        ((rec.*f = static_cast<std::remove_reference_t<decltype(rec.*f)>>(r.Word())), ...);
      },
      T::kFields);
}

template <WordRecord T>
constexpr std::size_t MinSize() {
  return 4 * std::tuple_size_v<decltype(T::kFields)>;
}

// A 32-bit count followed by the records.
template <class T>
void PutList(Writer& w, const std::vector<T>& items) {
  w.Word(static_cast<std::uint32_t>(items.size()));
  for (const T& item : items) Put(w, item);
}

template <class T>
std::vector<T> GetList(Reader& r, std::size_t minItemSize) {
  std::uint32_t n = r.Count(minItemSize);
  std::vector<T> items(n);
  for (T& item : items) Get(r, item);
  return items;
}

template <WordRecord T>
std::vector<T> GetList(Reader& r) {
  return GetList<T>(r, MinSize<T>());
}

}  // namespace lx::eecp
