// The tally controls' sentences.
#include <gtest/gtest.h>

#include "StatusTexts.h"

namespace {

using namespace lx::kc5300;

// One row per operation, with the two release operations in the table because they must give an
// empty text rather than a sentence.
TEST(StatusTexts, LockProtect) {
  const std::pair<LxLockProtRel, const char*> cases[] = {
      {lprLxLock, "VIDEO on DST01 is locked by OPERATOR."},
      {lprLxProtect, "VIDEO on DST01 is protected by OPERATOR."},
      {lprLxPathProtect, "The signal path for VIDEO on DST01 is protected by OPERATOR."},
      {lprLxPathLock, "The signal path for VIDEO on DST01 is locked by OPERATOR."},
      {lprLxRelease, ""},
      {lprLxForceRel, ""},
  };
  for (const auto& [operation, text] : cases) {
    // The streamed operation tells which row failed, as the rows share this one line.
    EXPECT_EQ(FormatLockProtectText(operation, "VIDEO", "DST01", "OPERATOR"), text) << operation;
  }
}

// Two statuses may share a sentence, as offline and not active do. An empty text does not mean
// success alone: sLxDestinationInUse has no sentence either.
TEST(StatusTexts, PortStatus) {
  const std::pair<LxStatus, const char*> cases[] = {
      {sLxRouterOffline, "The routing switcher for AUD1 on DST02 is offline."},
      {sLxNotActive, "The routing switcher for AUD1 on DST02 is offline."},
      {sLxTLUnknownSrc, "AUD1 on DST02 is using a tieline."},
      {sLxTLFanInBreakaway, "AUD1 on DST02 is using a branching tieline."},
      {sLxSrcChop, "AUD1 on DST02 is chopping."},
      {sLxMCPortMasterPointToPoint, "The AUD1 port on DST02 is in use as a master."},
      {sLxMCPortSlaveBroadcast, "AUD1 on DST02 is in use as a slave with multiple destinations with responses."},
      {sLxSuccess, ""},
      {sLxDestinationInUse, ""},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(FormatPortStatusText(status, "AUD1", "DST02"), text) << status;
}

TEST(StatusTexts, CrosspointAndTieline) {
  // The last argument chooses between "preset" and "switched". The second case pairs VIDEO with
  // AUD1, so swapped levels would show up.
  EXPECT_EQ(FormatCrosspointText("VIDEO", "DST01", "VIDEO", "SRC02", true), "VIDEO on DST01 is preset to VIDEO on SRC02.");
  EXPECT_EQ(FormatCrosspointText("VIDEO", "DST01", "AUD1", "SRC02", false),
            "VIDEO on DST01 is switched to AUD1 on SRC02.");
  EXPECT_EQ(FormatTielineText("SRC03", "DST05"), "Switching SRC03 to DST05 requires a tieline.");
}

// The limit is U+00FF: é (U+00E9) stays, while the three bytes E2 82 AC are one character, U+20AC,
// and so become one question mark, not three.
TEST(StatusTexts, NamesKeepLatin1AndLoseWhatLiesBeyond) {
  EXPECT_EQ(FormatTielineText("Caméra", "Studio \xE2\x82\xAC"), "Switching Caméra to Studio ? requires a tieline.");
}

}  // namespace
