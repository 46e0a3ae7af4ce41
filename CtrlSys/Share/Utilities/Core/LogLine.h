// A log line put together from texts and integers in one allocation, its numbers written in
// place instead of through a string of their own each.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace lx {

// One part of a line: a text it views, or the decimal digits of an integer it holds. Made only
// in place, as an argument: its view may point into itself.
class LogLinePart {
 public:
  LogLinePart(std::string_view text) : m_text(text) {}
  LogLinePart(const char* text) : m_text(text) {}
  LogLinePart(const std::string& text) : m_text(text) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) LogLinePart(T value) {
    const auto end = std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr;
    m_text = {m_digits, static_cast<std::size_t>(end - m_digits)};
  }
  // A status or another enumeration as its number.
  template <typename E>
  requires std::is_enum_v<E> LogLinePart(E value) : LogLinePart(static_cast<std::underlying_type_t<E>>(value)) {}
  LogLinePart(const LogLinePart&) = delete;
  LogLinePart& operator=(const LogLinePart&) = delete;

  std::string_view Text() const { return m_text; }

 private:
  char m_digits[24];  // the longest 64-bit integer with its sign is 20 characters
  std::string_view m_text;
};

inline std::string ComposeLogLine(std::initializer_list<LogLinePart> parts) {
  std::size_t size = 0;
  for (const LogLinePart& part : parts) size += part.Text().size();
  std::string line;
  line.reserve(size);
  for (const LogLinePart& part : parts) line.append(part.Text());
  return line;
}

}  // namespace lx
