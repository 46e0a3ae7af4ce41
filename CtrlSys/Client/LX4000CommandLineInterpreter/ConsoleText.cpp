/*
 * Writes text to the stream, wrapped in a colour sequence and a reset when colours are on.
 */
#include "LX4000CommandLineInterpreter/ConsoleText.h"

namespace lx::cli {

namespace {

const char* Escape(TextColour colour) {
  switch (colour) {
    case TextColour::kRed: return "\033[1;31m";
    case TextColour::kGreen: return "\033[1;32m";
    case TextColour::kCyan: return "\033[1;36m";
  }
  return "";
}

constexpr const char* kPlain = "\033[0m";

}  // namespace

void ConsoleText::Print(TextColour colour, const std::string& text) {
  if (m_colours) {
    m_out << Escape(colour) << text << kPlain;
  } else {
    m_out << text;
  }
  // Flushed each time so that a block appears at once, even through a pipe.
  m_out.flush();
}

}  // namespace lx::cli
