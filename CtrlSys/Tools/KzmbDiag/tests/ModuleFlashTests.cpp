// The Flash window's commands against a scripted module: the erase commands send their code
// and argument only after the operator agreed, and Write Flash downloads checked S-record files
// row by row with progress, stopping at the first failure or when cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KzmbDiag/Core/ModuleFlash.h"
#include "KzmbDiag/tests/ModuleBench.h"
#include "Utilities/Comm/testutils/SRecordText.h"

namespace {

using namespace lx::kzmbdiag;
using lx::kzmbdiag::testing::LineFault;
using lx::testing::SRecordLine;

// FlashRequests picks out the download by the range from kEnter to kExit, so these three must stay
// consecutive, with kErase and kReset outside them.
constexpr std::uint8_t kEnter = 0x40, kRecord = 0x41, kExit = 0x42, kErase = 0x4F, kReset = 0x4E;

// A bench for one run. The base with the scripted module is built before flash, which works on its
// doc. Requests, answers and statuses pile up in the bench, so each case needs a fresh one.
struct FlashBench : lx::kzmbdiag::testing::ModuleBench {
  using ModuleBench::ModuleBench;
  // The requests of the download, as (code, first data byte).
  std::vector<std::pair<std::uint8_t, std::uint8_t>> FlashRequests() {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
    // The at(0) throws when a download request carries no data byte, which fails the test instead
    // of reading past the end.
    for (const auto& [code, data] : module.Requests()) {
      if (code >= kEnter && code <= kExit) out.emplace_back(code, data.at(0));
    }
    return out;
  }
  // The returned function writes into this bench through its captured pointer, so it must not be
  // called after the bench is gone.
  FlashProgress Recorder() {
    return [this](const std::string& status, int position, int range) {
      statuses.push_back(status + " " + std::to_string(position) + "/" + std::to_string(range));
      // The status is stored before the count is compared. With cancelAt 3, the first two statuses
      // answer true and the third false, and that third one is still in the list.
      return !cancelAt || statuses.size() < cancelAt;
    };
  }
  ModuleFlash flash{doc};
  std::vector<std::string> statuses;
  std::size_t cancelAt = 0;  // the status on which the progress answers cancel (0: never)
};

// Writes `records` S1 records of four data bytes each, 16 addresses apart: 0, 16, 32 and so on.
// Binary mode keeps the CR LF ends as written. The stream closes on return, so the file is
// complete before WriteFlash opens it.
std::string ImageFile(const std::string& name, std::size_t records) {
  const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < records; ++i) {
    out << SRecordLine(1, static_cast<std::uint32_t>(16 * i), 2, {1, 2, 3, 4}) << "\r\n";
  }
  return path;
}

TEST(ModuleFlash, EraseSendsCodeAndArgumentOnlyWhenAgreed) {
  struct Case {
    EraseTarget target;
    std::vector<std::uint8_t> data;
    std::uint32_t timeoutMs;
  };
  // Application and FPGA flash differ only in the last argument byte, so the whole data vector is
  // compared and not just its start.
  const Case cases[] = {
      {EraseTarget::kBatteryBackedRam, {20, 3, 0}, 500},
      {EraseTarget::kEeprom, {20, 2, 0}, 90000},
      {EraseTarget::kApplicationFlash, {20, 1, 0}, 210000},
      {EraseTarget::kFpgaFlash, {20, 1, 1}, 210000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.target));
    EXPECT_EQ(EraseCommandFor(c.target).timeoutMs, c.timeoutMs);
    for (const bool yes : {false, true}) {
      FlashBench bench;
      // In the refused pass the second answer stays unused. A reset offered there would show up as
      // a second question.
      bench.sink.answers = {yes, true};  // the erase, then the board reset
      EXPECT_EQ(bench.flash.Erase(c.target), yes);
      const auto requests = bench.module.Requests();
      if (!yes) {
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(bench.sink.questions.size(), 1u);
        continue;
      }
      // Must stop the test here, as the lines below index both requests.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0], (std::pair<std::uint8_t, std::vector<std::uint8_t>>{kErase, c.data}));
      EXPECT_EQ(requests[1].first, kReset);
      EXPECT_EQ(bench.sink.questions.back(),
                "KzmbDiag: The board must be reset after this operation.\nDo you want to reset now?");
    }
  }
}

TEST(ModuleFlash, RefusedEraseOffersNoReset) {
  FlashBench bench;
  // A limit of 0 refuses the very first erase, because the module compares the requests seen
  // before this one (0) with the limit. The request is still recorded.
  bench.module.State()->refuseAfter[kErase] = 0;
  // The second answer would agree to a reset, so a count of one question shows that none was
  // offered, not that one was declined.
  bench.sink.answers = {true, true};
  EXPECT_FALSE(bench.flash.Erase(EraseTarget::kEeprom));
  EXPECT_EQ(bench.sink.questions.size(), 1u);
  EXPECT_EQ(bench.module.CountOf(kReset), 0u);
  EXPECT_EQ(bench.sink.messages.size(), 1u);  // the module's refusal
}

TEST(ModuleFlash, BothRowsWrittenWithProgressThenResetOffered) {
  FlashBench bench;
  // The sink answers no once its list is used up. The single yes must therefore go to the reset
  // question, or no reset request would follow.
  bench.sink.answers = {true};
  const std::string app = ImageFile("app.mx", 3), pld = ImageFile("pld.mx", 1);
  EXPECT_EQ(bench.flash.WriteFlash(app, pld, bench.Recorder()), FlashOutcome::kDone);
  using R = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  // The first data byte names the image: 0 for the application row, 16 for the logic row. The
  // application is entered, written and exited before the logic image is entered.
  EXPECT_EQ(bench.FlashRequests(), (R{{kEnter, 0}, {kRecord, 0}, {kRecord, 0}, {kRecord, 0},
                                      {kExit, 0}, {kEnter, 16}, {kRecord, 16}, {kExit, 16}}));
  // Position and range count the records of one image and start again for the next. Entering
  // reports 0, and exiting repeats the last position.
  EXPECT_EQ(bench.statuses,
            (std::vector<std::string>{
                "APP0: Entering Flash Write mode. 0/3", "APP0: Writing SRecord #1 1/3",
                "APP0: Writing SRecord #2 2/3", "APP0: Writing SRecord #3 3/3",
                "APP0: Exiting Flash Download mode. 3/3", "PLD0: Entering Flash Write mode. 0/1",
                "PLD0: Writing SRecord #1 1/1", "PLD0: Exiting Flash Download mode. 1/1"}));
  EXPECT_EQ(bench.sink.messages, std::vector<std::string>{"KzmbDiag: Flash was successfully written!"});
  EXPECT_EQ(bench.module.CountOf(kReset), 1u);
  // The record travels as its text after the image code.
  const auto first = bench.module.Requests().at(1).second;
  EXPECT_EQ(std::string(first.begin() + 1, first.end()), SRecordLine(1, 0, 2, {1, 2, 3, 4}));
}

TEST(ModuleFlash, FailuresAndCancelStopWriteFlash) {
  const std::string app = ImageFile("app2.mx", 3), pld = ImageFile("pld2.mx", 2);
  const std::string broken = (std::filesystem::path(::testing::TempDir()) / "broken.mx").string();
  // The temporary stream closes at the end of this statement, so the junk line is on disk before
  // it is read.
  std::ofstream(broken) << "Sx junk\n";
  struct Case {
    const char* name;
    std::string app, pld;
    std::size_t refuseRecordsAfter;  // 0: never
    std::size_t cancelAt;
    FlashOutcome outcome;
    std::size_t enters;
    std::string lastMessage;
  };
  // The refusal limit counts accepted records: 2 takes two and refuses the third. A broken
  // application file next to a sound logic file expects no enter at all, so the logic image is not
  // started either.
  const Case cases[] = {
      {"no file", "", "", 0, 0, FlashOutcome::kFailed, 0,
       "KzmbDiag: Unable to write flash.\nPlease Select a File to write first."},
      {"only the logic row", "", pld, 0, 0, FlashOutcome::kDone, 1,
       "KzmbDiag: Flash was successfully written!"},
      {"a bad record sends nothing", broken, pld, 0, 0, FlashOutcome::kFailed, 0,
       "KzmbDiag: Line 1 of " + broken + ": not an S-record."},
      {"third record refused", app, pld, 2, 0, FlashOutcome::kFailed, 1,
       "KzmbDiag: Problem writing S records"},
      {"second record refused", app, pld, 1, 0, FlashOutcome::kFailed, 1,
       "KzmbDiag: Problem writing first S record"},
      {"cancelled on the second record", app, pld, 0, 3, FlashOutcome::kCancelled, 1, ""},
      {"missing file", "/nonexistent/app.mx", "", 0, 0, FlashOutcome::kFailed, 0,
       "KzmbDiag: Could not open file: \n/nonexistent/app.mx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashBench bench;
    // In this table 0 means never, but a limit of 0 in the module's map would refuse every record.
    // The entry is therefore made only for other values.
    if (c.refuseRecordsAfter) bench.module.State()->refuseAfter[kRecord] = c.refuseRecordsAfter;
    bench.cancelAt = c.cancelAt;
    bench.sink.answers = {false};
    EXPECT_EQ(bench.flash.WriteFlash(c.app, c.pld, bench.Recorder()), c.outcome);
    EXPECT_EQ(bench.module.CountOf(kEnter), c.enters);
    EXPECT_EQ(bench.sink.messages.empty() ? "" : bench.sink.messages.back(), c.lastMessage);
    // After a failure or a cancel the download simply ends: no exit command is sent, not even when
    // the module had already been entered.
    if (c.outcome != FlashOutcome::kDone) {
      EXPECT_EQ(bench.module.CountOf(kExit), 0u);
      EXPECT_TRUE(bench.sink.questions.empty());  // no reset offered
    }
  }
}

TEST(ModuleFlash, FirstRecordOverAFaultyLineFails) {
  // The module sends every reply with a checksum one too high, so already the answer to the enter
  // command fails. That is why the message speaks of entering and not of a record.
  FlashBench bench(LineFault::kBadChecksum);
  EXPECT_EQ(bench.flash.WriteImage(ImageFile("one.mx", 1), kApplicationImage, bench.Recorder()),
            FlashOutcome::kFailed);
  ASSERT_FALSE(bench.sink.messages.empty());
  EXPECT_EQ(bench.sink.messages.back(), "KzmbDiag: APP0: Problem entering Flash Write mode");
}

}  // namespace
