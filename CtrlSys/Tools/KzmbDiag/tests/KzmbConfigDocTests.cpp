// The module document against a scripted module on a pseudo-terminal: memory is read and
// written at the fixed module address, and line faults fail the operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "KzmbDiag/Core/KzmbConfigDoc.h"
#include "KzmbDiag/tests/RecordingSink.h"
#include "KzmbDiag/tests/ScriptedModule.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace {

using lx::kzmbdiag::KzmbConfigDoc;
using lx::kzmbdiag::testing::LineFault;
using lx::kzmbdiag::testing::RecordingSink;
using lx::kzmbdiag::testing::ScriptedModule;

// Sends a block to the module and reads it back, checking byte order, splitting into requests, and
// appending on the way.
TEST(KzmbConfigDoc, WordsWrittenReadBackMostSignificantFirstInChunks) {
  ScriptedModule module(LineFault::kNone);
  RecordingSink sink;
  KzmbConfigDoc doc(sink);
  ASSERT_TRUE(doc.OpenSerial(module.Path()));
  // 60 words are 240 bytes: two memory requests each way.
  std::vector<std::uint32_t> words(60);
  // Adding 0 to 59 changes only the lowest byte, so the words all differ while their upper three
  // bytes stay 01 02 03.
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = 0x01020300u + i;
  ASSERT_TRUE(doc.WriteMemory(0x00100000, words, 500));
  // The first word is 0x01020300: its top byte 0x01 must lie at the lowest address and its bottom
  // byte 0x00 three bytes further.
  EXPECT_EQ(module.State()->memory.at(0x00100000), 0x01);
  EXPECT_EQ(module.State()->memory.at(0x00100003), 0x00);
  // The 7 stands in the list beforehand, so an implementation that cleared or overwrote it would
  // fail; 1 + 60 gives the 61 values expected below.
  std::vector<std::uint32_t> read{7};
  ASSERT_TRUE(doc.ReadMemory(0x00100000, words.size(), read, 500));
  ASSERT_EQ(read.size(), 61u);
  EXPECT_EQ(read[0], 7u);  // kept: values are appended
  EXPECT_EQ(std::vector<std::uint32_t>(read.begin() + 1, read.end()), words);
  // Two requests for the write and two for the read make four, each of which must carry the same
  // address bytes.
  ASSERT_EQ(module.Addresses().size(), 4u);
  for (const auto& address : module.Addresses()) {
    EXPECT_EQ(address, (std::vector<std::uint8_t>{0xFC, 0xFC, 0xFD, 0xFD}));
  }
  EXPECT_TRUE(sink.messages.empty());
}

// Runs one read and one write against each fault and checks that both fail and that the list stays
// empty.
TEST(KzmbConfigDoc, LineFaultsFailWithoutValues) {
  struct Case {
    LineFault fault;
    bool shown;  // no reply shows nothing; a bad frame is reported
  };
  for (const Case& c : {Case{LineFault::kNoReply, false}, Case{LineFault::kBadChecksum, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ScriptedModule module(c.fault);
    RecordingSink sink;
    KzmbConfigDoc doc(sink);
    ASSERT_TRUE(doc.OpenSerial(module.Path()));
    std::vector<std::uint32_t> read;
    EXPECT_FALSE(doc.ReadMemory(0, 2, read, 200));
    EXPECT_TRUE(read.empty());
    const std::uint32_t word = 1;
    EXPECT_FALSE(doc.WriteMemory(0, {&word, 1}, 200));
    // Two failed operations give two messages for the bad checksum and none for silence.
    ASSERT_EQ(sink.messages.size(), c.shown ? 2u : 0u);
    // rfind with position 0 can match only at the start, so this tests for the caption as a
    // prefix.
    for (const std::string& m : sink.messages) EXPECT_EQ(m.rfind("KzmbDiag: ", 0), 0u) << m;
  }
}

// Covers yes, no, and yes with a reset type that the serial line cannot carry.
TEST(KzmbConfigDoc, SoftResetOnlyAfterYesAndOnlyForTheProcessor) {
  struct Case {
    bool yes;
    int resetType;
    std::size_t resetsSent;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {true, 0, 1, {}},
      {false, 0, 0, {}},
      {true, 1, 0, {"KzmbDiag: Unable to perform soft reset via serial connection."}},
  };
  for (const Case& c : cases) {
    // Gives each case its own trace number: 1 and 0 for type 0 with yes and no, 11 for type 1 with
    // yes.
    SCOPED_TRACE(c.resetType * 10 + c.yes);
    ScriptedModule module;
    RecordingSink sink;
    sink.answers = {c.yes};
    KzmbConfigDoc doc(sink);
    ASSERT_TRUE(doc.OpenSerial(module.Path()));
    doc.SoftReset("Reset?", c.resetType);
    // The question is expected in every case, so the unsupported type is refused only after the
    // operator was asked.
    EXPECT_EQ(sink.questions, std::vector<std::string>{"KzmbDiag: Reset?"});
    EXPECT_EQ(sink.messages, c.shown);
    EXPECT_EQ(module.CountOf(0x4E), c.resetsSent);
  }
}

// Compares the log's size around a stop, after first trying a path that cannot be opened.
TEST(KzmbConfigDoc, TrafficLogRecordsTheExchangesWhileOn) {
  ScriptedModule module;
  RecordingSink sink;
  KzmbConfigDoc doc(sink);
  ASSERT_TRUE(doc.OpenSerial(module.Path()));
  EXPECT_FALSE(doc.StartLog("/nonexistent/dir/new.log"));
  EXPECT_FALSE(doc.IsLogging());
  const std::string path = ::testing::TempDir() + "/kzmb-traffic.log";
  // Removes a leftover file, so that the size measured below cannot stem from an earlier run.
  std::remove(path.c_str());
  ASSERT_TRUE(doc.StartLog(path));
  EXPECT_TRUE(doc.IsLogging());
  std::vector<std::uint32_t> read;
  ASSERT_TRUE(doc.ReadMemory(0, 1, read, 500));
  doc.StopLog();
  EXPECT_FALSE(doc.IsLogging());
  // Taken after the stop and before the second read, so any growth would come from traffic logged
  // while off.
  const auto logged = std::filesystem::file_size(path);
  EXPECT_GT(logged, 0u);
  ASSERT_TRUE(doc.ReadMemory(0, 1, read, 500));
  EXPECT_EQ(std::filesystem::file_size(path), logged);  // nothing after the stop
}

// Uses several documents one after another to stand for separate runs of the tool.
TEST(KzmbConfigDoc, DescriptionsSwitchLastsAcrossRunsAndFollowsTheCommandLine) {
  lx::testing::TempRegistry registry;
  RecordingSink sink;
  {
    // The inner scope ends this document before the next one exists, so the switch can reach the
    // later one only through the stored value.
    KzmbConfigDoc first(sink);
    EXPECT_FALSE(first.GetViewSWDescription());  // missing value
    first.ApplyCommandLine({"file", "/desc"});
    EXPECT_TRUE(first.GetViewSWDescription());
  }
  KzmbConfigDoc later(sink);
  EXPECT_TRUE(later.GetViewSWDescription());
  // "/d" does not hold "desc", and an argument that does not match leaves the switch as it was
  // instead of turning it off.
  later.ApplyCommandLine({"/d"});
  EXPECT_TRUE(later.GetViewSWDescription());
  later.SetViewSWDescription(false);
  // A fresh document is asked, which shows that off was stored too and not just remembered by the
  // one that set it.
  EXPECT_FALSE(KzmbConfigDoc(sink).GetViewSWDescription());
}

}  // namespace
