#include "OmniConfig/Core/SalvoFile.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace lx::omniconfig {

namespace {

// Reads the numbers of a text one by one and counts the lines it passed.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : m_text(text) {}

  // Skips white space; true when a number follows.
  bool More() {
    while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
      if (m_text[m_at] == '\n') ++m_line;
      ++m_at;
    }
    return m_at < m_text.size();
  }
  // A number of digits only that fits 32 bits, ended by white space or the end.
  bool Next(std::uint32_t& value) {
    if (!More()) return false;
    const char* begin = m_text.data() + m_at;
    const char* end = m_text.data() + m_text.size();
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || (stop != end && !std::isspace(static_cast<unsigned char>(*stop)))) {
      return false;
    }
    m_at += static_cast<std::size_t>(stop - begin);
    return true;
  }
  int Line() const { return m_line; }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
  int m_line = 1;
};

}  // namespace

bool ParseSalvo(std::string_view text, std::vector<TakePair>& pairs, std::string& error) {
  NumberReader reader(text);
  std::vector<TakePair> read;
  do {
    TakePair pair;
    if (!reader.Next(pair.first) || !reader.Next(pair.second)) {
      error = "Invalid salvo file format at or near line: " + std::to_string(reader.Line());
      return false;
    }
    read.push_back(pair);
  } while (reader.More());
  pairs = std::move(read);
  return true;
}

std::string FormatSalvo(const std::vector<TakePair>& pairs) {
  std::string text;
  for (const auto& [input, output] : pairs) {
    text += std::to_string(input) + " " + std::to_string(output) + "\n";
  }
  return text;
}

}  // namespace lx::omniconfig
