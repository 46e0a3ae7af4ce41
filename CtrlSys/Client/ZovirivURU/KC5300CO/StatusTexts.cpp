/*
 * Builds English status sentences by joining fixed wording with the names passed in. Port-status
 * wording sits in a table searched by status code, while the lock, crosspoint and tieline
 * sentences are written out in their own builders. The UTF-8 entry points convert each name to
 * Latin-1, call the matching 8-bit builder and convert its result back, so the wording is kept in
 * one place. Nothing is remembered between calls.
 */
#include "StatusTexts.h"

#include <algorithm>
#include <array>

#include "Platform/Text/TextCodec.h"

namespace lx::kc5300 {

namespace {

// A sentence around a level A and a device B: prefix + A + " on " + B + suffix.
struct Sentence {
  const char* prefix;
  const char* suffix;
};

struct PortStatusSentence {
  LxStatus status;
  Sentence sentence;
};

// The lookup stops at the first match, so a status needs just one row, though two statuses may
// share a wording. An empty prefix makes the sentence start with the level name.
constexpr std::array kPortStatusSentences = {
    PortStatusSentence{sLxRouterOffline, {"The routing switcher for ", " is offline."}},
    PortStatusSentence{sLxNotActive, {"The routing switcher for ", " is offline."}},
    PortStatusSentence{sLxTLSuccess, {"", " is using a tieline."}},
    PortStatusSentence{sLxTLUnknownSrc, {"", " is using a tieline."}},
    PortStatusSentence{sLxTLFanInBreakaway, {"", " is using a branching tieline."}},
    PortStatusSentence{sLxSrcChop, {"", " is chopping."}},
    PortStatusSentence{sLxSrcBreakaway, {"", " has a multichannel source breakaway."}},
    PortStatusSentence{sLxMCPortMasterPointToPoint, {"The ", " is in use as a master."}},
    PortStatusSentence{sLxMCPortMasterReceiveOnly, {"", " is in use as a master without responses."}},
    PortStatusSentence{sLxMCPortMasterBroadcast,
                       {"", " is in use as a master with multiple destinations with responses."}},
    PortStatusSentence{sLxMCPortSlavePointToPoint, {"", " is in use as a slave."}},
    PortStatusSentence{sLxMCPortSlaveReceiveOnly, {"", " is in use as a slave without responses."}},
    PortStatusSentence{sLxMCPortSlaveBroadcast,
                       {"", " is in use as a slave with multiple destinations with responses."}},
};

// The prefix is a plain character pointer, so the std::string beside it is what makes the first +
// a concatenation.
std::string Compose(const Sentence& s, const std::string& a, const std::string& b) {
  return s.prefix + a + " on " + b + s.suffix;
}

}  // namespace

std::string FormatLockProtectText8(LxLockProtRel operation, const std::string& a, const std::string& b,
                                   const std::string& user) {
  switch (operation) {
    case lprLxLock: return a + " on " + b + " is locked by " + user + ".";
    case lprLxProtect: return a + " on " + b + " is protected by " + user + ".";
    case lprLxPathProtect: return "The signal path for " + a + " on " + b + " is protected by " + user + ".";
    case lprLxPathLock: return "The signal path for " + a + " on " + b + " is locked by " + user + ".";
    // Any other operation gives an empty string, not a sentence that lacks its verb.
    default: return {};
  }
}

// For example, sLxTLSuccess with "VIDEO" and "DST01" gives "VIDEO on DST01 is using a tieline."
std::string FormatPortStatusText8(LxStatus status, const std::string& a, const std::string& b) {
  const auto found = std::find_if(kPortStatusSentences.begin(), kPortStatusSentences.end(),
                                  [status](const PortStatusSentence& s) { return s.status == status; });
  if (found == kPortStatusSentences.end()) return {};
  // The master point-to-point sentence names the port: "The A port on B ...".
  if (status == sLxMCPortMasterPointToPoint) return Compose(found->sentence, a + " port", b);
  return Compose(found->sentence, a, b);
}

std::string FormatCrosspointText8(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, bool preset) {
  // The parentheses are needed because ?: binds more loosely than +. With "VIDEO", "DST01",
  // "VIDEO", "SRC05" and preset false the result is "VIDEO on DST01 is switched to VIDEO on
  // SRC05."
  return a + " on " + b + (preset ? " is preset to " : " is switched to ") + c + " on " + d + ".";
}

std::string FormatTielineText8(const std::string& a, const std::string& b) {
  return "Switching " + a + " to " + b + " requires a tieline.";
}

std::string FormatLockProtectText(LxLockProtRel operation, const std::string& a, const std::string& b,
                                  const std::string& user) {
  return Latin1ToUtf8(FormatLockProtectText8(operation, Utf8ToLatin1(a), Utf8ToLatin1(b), Utf8ToLatin1(user)));
}

std::string FormatPortStatusText(LxStatus status, const std::string& a, const std::string& b) {
  return Latin1ToUtf8(FormatPortStatusText8(status, Utf8ToLatin1(a), Utf8ToLatin1(b)));
}

std::string FormatCrosspointText(const std::string& a, const std::string& b, const std::string& c,
                                 const std::string& d, bool preset) {
  return Latin1ToUtf8(
      FormatCrosspointText8(Utf8ToLatin1(a), Utf8ToLatin1(b), Utf8ToLatin1(c), Utf8ToLatin1(d), preset));
}

std::string FormatTielineText(const std::string& a, const std::string& b) {
  return Latin1ToUtf8(FormatTielineText8(Utf8ToLatin1(a), Utf8ToLatin1(b)));
}

}  // namespace lx::kc5300
