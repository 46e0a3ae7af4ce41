// The tool's own texts from its version information, read once at start-up: the product and
// company names and the versions for the About box and the header of the text files it
// writes. Each is "Uninitialized" until read, and empty when the program's version
// information lacks it.
#pragma once

#include <string>

namespace lx::omniconfig {

inline constexpr const char* kUninitialized = "Uninitialized";

struct ProgramTexts {
  std::string productName = kUninitialized;
  std::string companyName = kUninitialized;
  std::string fileVersion = kUninitialized;  // "4, 3, 0, 12" as "4.3.0.12"
  std::string productVersion = kUninitialized;
  std::string legalNotice = kUninitialized;
};

// The texts of the running program's version information.
ProgramTexts ReadProgramTexts();

// The technical-support contact the Help menu shows: the company's support line and what to
// have at hand when calling, one item a line (CR LF).
std::string TechnicalSupportText(const ProgramTexts& texts);

}  // namespace lx::omniconfig
