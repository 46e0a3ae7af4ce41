// A scripted module on its pseudo-terminal, the document opened on it and a recording sink:
// the bench the command tests build their command class on.
#pragma once

#include <gtest/gtest.h>

#include "KzmbDiag/Core/KzmbConfigDoc.h"
#include "KzmbDiag/tests/RecordingSink.h"
#include "KzmbDiag/tests/ScriptedModule.h"

namespace lx::kzmbdiag::testing {

struct ModuleBench {
  explicit ModuleBench(LineFault fault = LineFault::kNone) : module(fault), doc(sink) {
    EXPECT_TRUE(doc.OpenSerial(module.Path()));
  }
  ScriptedModule module;
  RecordingSink sink;
  KzmbConfigDoc doc;
};

}  // namespace lx::kzmbdiag::testing
