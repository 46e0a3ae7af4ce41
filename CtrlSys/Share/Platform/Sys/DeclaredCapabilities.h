// The capabilities each program declares (lx_program_capabilities in its CMakeLists), from the
// generated list. Header-only, so that the capability launcher, which links nothing of the
// project, reads the same table as the starters that decide whether to run it.
#pragma once

#include <string_view>
#include <vector>

namespace lx {

struct DeclaredProgramCapabilities {
  const char* program;
  std::vector<int> capabilities;  // <linux/capability.h> numbers
};

// The declaration of `program` (a program's file name); nullptr when it declares none.
inline const DeclaredProgramCapabilities* DeclarationOf(std::string_view program) {
  static const DeclaredProgramCapabilities kDeclared[] = {
#define LX_PROGRAM_CAPABILITIES(program, names, ...) {program, {__VA_ARGS__}},
#include "Registration/ProgramCapabilities.def"
#undef LX_PROGRAM_CAPABILITIES
  };
  for (const DeclaredProgramCapabilities& declared : kDeclared) {
    if (program == declared.program) return &declared;
  }
  return nullptr;
}

}  // namespace lx
