// lxroute's coloured console blocks: headers, reports and error lists in bright red, the usage
// text in bright green and cyan. Colours only go to a terminal; piped output stays plain.
#pragma once

#include <ostream>
#include <string>

namespace lx::cli {

enum class TextColour { kRed, kGreen, kCyan };

class ConsoleText {
 public:
  ConsoleText(std::ostream& out, bool colours) : m_out(out), m_colours(colours) {}
  void Print(TextColour colour, const std::string& text);
  std::ostream& Out() { return m_out; }

 private:
  std::ostream& m_out;
  bool m_colours;
};

}  // namespace lx::cli
