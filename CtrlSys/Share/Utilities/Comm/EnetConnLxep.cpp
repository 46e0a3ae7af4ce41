/*
 * Carries out exchanges of 32-bit words with a peer over TCP or UDP. A typed request lays out its
 * body in host order, BuildRequest adds the header and puts everything into network order, and
 * SendAndReceive sends it, repeats it where allowed and drops replies to earlier requests.
 * Transact then checks the sequence number and the reply code and converts the first five reply
 * words. The words after those stay in network order until the typed method converts them, often
 * through ReplyView. Exceptions thrown while sending or receiving are caught and end up in the
 * status object.
 */
#include "Utilities/Comm/EnetConnLxep.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace lx::lxep;

namespace {

using Clock = std::chrono::steady_clock;

// A reply to an earlier request: its answered number lies before the request's, counted
// around the 32-bit wrap.
bool IsStale(std::uint32_t answered, std::uint32_t sequence) {
  // With sequence 1 and answered 0xFFFFFFFF the difference is 0xFFFFFFFE, which is -2 as a signed
  // number, so the reply counts as earlier. A plain `<` would take it for a later one.
  return static_cast<std::int32_t>(answered - sequence) < 0;
}

// The first byte becomes the highest: {192, 168, 0, 1} gives 0xC0A80001, and ToQuad turns that
// back.
std::uint32_t Quad(const LxepQuad& q) {
  return (std::uint32_t{q[0]} << 24) | (std::uint32_t{q[1]} << 16) | (std::uint32_t{q[2]} << 8) |
         q[3];
}

LxepQuad ToQuad(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Sets the code alone; the error id and the socket fields of `status` keep what they held.
void Fail(CEnetConnLxepStatus& status, std::int32_t code) { status.m_status = code; }

// Reply words beyond the first five stay in network order; `words` counts the whole reply.
struct ReplyView {
  std::span<const std::uint32_t> words;
  std::size_t size() const { return words.size(); }
  // Right only once Transact has put the first five words into host order. The index is not
  // checked, so callers compare size() first; code that wants a word as it came reads `words`
  // directly.
  std::uint32_t operator[](std::size_t i) const { return i < 5 ? words[i] : ntohl(words[i]); }
};

// Parses `count` records (key, k, k values) from word `from`; false when they overrun.
bool ParseRecords(ReplyView reply, std::size_t from, std::uint32_t count, bool convert,
                  std::vector<LxepRecord>& records) {
  // The words 7, 2, 40, 41 make a record with key 7 and the values 40 and 41, and move `at` on by
  // four. The value count is converted in either mode because it steers the walk; `convert`
  // decides only about the key and the values.
  std::size_t at = from;
  for (std::uint32_t r = 0; r < count; ++r) {
    if (at + 2 > reply.size()) return false;
    LxepRecord record;
    record.key = convert ? reply[at] : reply.words[at];
    const std::uint32_t k = reply[at + 1];
    at += 2;
    // `at` is at most size() here, so the subtraction cannot wrap, and an oversized k is refused
    // before any value is stored.
    if (k > reply.size() - at) return false;
    for (std::uint32_t i = 0; i < k; ++i, ++at) {
      record.values.push_back(convert ? reply[at] : reply.words[at]);
    }
    // Records parsed before an overrun stay in the list. RecordsTransact therefore parses into a
    // list of its own and leaves its caller's untouched on failure.
    records.push_back(std::move(record));
  }
  return true;
}

// Returns how many digits were taken. A `from` beyond the end gives 0, which ParseCustomPort needs
// for fields shorter than three characters.
std::size_t AllDigitsPrefix(const std::string& s, std::size_t from, std::uint64_t& value) {
  value = 0;
  std::size_t i = from;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // The value sticks at 0xFFFFFFFF instead of wrapping, so a number with too many digits still
    // fails ParseCustomPort's range check. Ten times that limit fits into 64 bits.
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(s[i] - '0'), 0xFFFFFFFFu);
    ++i;
  }
  return i - from;
}

std::uint32_t BigEndianAt(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Version-list entries of a 0x0500 reply (bytes as on the wire): from word 7, each entry is ten
// words, of which words 7 to 9 are the byte lengths of the three narrow texts that follow it
// back to back. A text ends at its length or at its first zero byte. False when an entry or a
// text runs past the reply.
bool ParseVersionEntries(std::span<const std::uint8_t> reply,
                         std::vector<CVersionListEntry>& entries) {
  constexpr std::size_t kEntryBytes = 40;
  // 28 bytes are the seven words before the first entry; the last of them, at byte 24, is the
  // number of entries.
  if (reply.size() < 28) return false;
  const std::uint32_t count = BigEndianAt(reply.data() + 24);
  std::size_t at = 28;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `at` never passes the end, so the difference cannot wrap. Each entry uses up at least 40
    // bytes, so a count larger than the reply can hold ends here and not in a long loop.
    if (reply.size() - at < kEntryBytes) return false;
    std::uint32_t w[10];
    for (std::size_t k = 0; k < 10; ++k) w[k] = BigEndianAt(reply.data() + at + 4 * k);
    at += kEntryBytes;
    std::string texts[3];
    for (std::size_t t = 0; t < 3; ++t) {
      const std::uint32_t length = w[7 + t];
      if (length > reply.size() - at) return false;
      const auto* begin = reinterpret_cast<const char*>(reply.data() + at);
      texts[t].assign(begin, std::find(begin, begin + length, '\0'));
      // The full length is skipped even when the text stopped at a zero byte: 8 bytes holding "ab"
      // and then zeros give "ab", and the next text starts 8 bytes further on.
      at += length;
    }
    // The third word is passed behind the seventh, so the arguments are not in wire order.
    entries.emplace_back(w[0], w[1], w[3], w[4], w[5], w[6], w[2], std::move(texts[0]),
                         std::move(texts[1]), std::move(texts[2]));
  }
  return true;
}

// The code an error reply (network order) carries after the answered sequence number; 0 when
// the reply ends before it.
std::int32_t ErrorIdOf(std::span<const std::uint32_t> reply) {
  constexpr std::size_t kErrorIdWord = kAnswered + 1;
  // Both tests are needed: the buffer can be larger than the message, so words beyond the stated
  // length do not belong to this reply, and the buffer may also end before the code.
  const bool carriesCode = ntohl(reply[kLength]) >= (kErrorIdWord + 1) * 4 && reply.size() > kErrorIdWord;
  return carriesCode ? static_cast<std::int32_t>(ntohl(reply[kErrorIdWord])) : 0;
}

// The limit of 50 characters matches the one ParseInitString sets for texts of this form.
bool BeginsWithE(const std::string& text) {
  return !text.empty() && (text[0] == 'E' || text[0] == 'e') && text.size() <= 50;
}

}  // namespace

// Codes in the listed set keep their number as the status, 31 and 128 have a status of their own,
// and the rest become kStatusErrorReply. Code 20 thus stays 20, while 21 becomes the general
// error.
std::int32_t CEnetConnLxep::MapErrorReplyCode(std::uint32_t code) {
  if (code <= 20 || code == 24 || code == 25 || code == 26 || code == 28 || code == 30 ||
      (code >= 41 && code <= 48)) {
    return static_cast<std::int32_t>(code);
  }
  if (code == 31) return kStatusTransitionInProcess;
  if (code == 128) return kStatusCommandResult;
  return kStatusErrorReply;
}

std::int32_t CEnetConnLxep::ErrorReplyStatus(std::uint32_t errorCode) {
  // MapErrorReplyCode passes small codes through unchanged, so an error reply that carries the
  // success code would otherwise be reported as a success.
  return errorCode == static_cast<std::uint32_t>(kStatusSuccess) ? kStatusErrorReply : MapErrorReplyCode(errorCode);
}

bool CEnetConnLxep::ParseInitString(const std::string& text, std::uint32_t& address,
                                    std::uint32_t& timeoutMs) {
  // This value stands after every failure below. `timeoutMs` has no such reset: it keeps the
  // caller's value unless a second comma is found, and is then written even if the address proves
  // bad.
  address = 0xFFFFFFFFu;
  if (text.empty()) return false;
  std::string rest = text;
  if (text[0] == 'E' || text[0] == 'e') {
    if (text.size() > 50) return false;
    const std::size_t first = text.find(',');
    if (first == std::string::npos) return false;
    rest = text.substr(first + 1);
    const std::size_t last = rest.rfind(',');
    if (last != std::string::npos) {
      std::size_t at = last + 1;
      if (at < rest.size() && (rest[at] == 'T' || rest[at] == 't')) ++at;
      std::uint64_t value;
      AllDigitsPrefix(rest, at, value);
      timeoutMs = static_cast<std::uint32_t>(value);
      rest.resize(last);
    }
  }
  std::size_t run = 0;
  while (run < rest.size() && ((rest[run] >= '0' && rest[run] <= '9') || rest[run] == '.')) ++run;
  // Only the leading digits and dots are taken as the address; whatever follows them is ignored.
  // An empty run passes this test and is refused by inet_pton.
  if (run > 20) return false;
  in_addr parsed{};
  if (inet_pton(AF_INET, rest.substr(0, run).c_str(), &parsed) != 1) return false;
  // s_addr is in network order, and `address` is handed out that way.
  address = parsed.s_addr;
  return true;
}

bool CEnetConnLxep::ParseCustomPort(const std::string& text, std::uint16_t& port) {
  // Two commas are required so that the last field is one behind the address and not the address
  // itself.
  if (!BeginsWithE(text) || std::count(text.begin(), text.end(), ',') < 2) return false;
  const std::string field = text.substr(text.rfind(',') + 1);
  if (field.empty() || (field[0] != 'H' && field[0] != 'h')) return false;
  std::uint64_t value;
  // A field without a number names no port.
  if (AllDigitsPrefix(field, 3, value) == 0 || value > 0xFFFF) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::vector<std::uint32_t> CEnetConnLxep::BuildRequestAs(std::uint32_t source,
                                                         std::uint32_t sequence,
                                                         std::uint32_t code,
                                                         std::span<const std::uint32_t> body) {
  // The length in the header counts bytes and includes the header itself. All returned words are
  // in network order, so a later change to one of them, such as the new length in SendTextCommand,
  // needs htonl.
  std::vector<std::uint32_t> request(kHeaderWords + body.size());
  BuildLxepHeader(request.data(), source, sequence,
                  static_cast<std::uint32_t>(request.size() * 4), code, true);
  std::copy(body.begin(), body.end(), request.begin() + kHeaderWords);
  ConvertWords(request.data() + kHeaderWords, body.size(), true);
  return request;
}

std::vector<std::uint32_t> CEnetConnLxep::BuildRequest(std::uint32_t code,
                                                       std::span<const std::uint32_t> body) {
  // Takes a new sequence number on each call. A request that must go out again under the same
  // number is built with BuildRequestAs, as Select does.
  return BuildRequestAs(static_cast<std::uint32_t>(m_sourceId), NextSequence(), code, body);
}

bool CEnetConnLxep::SendRequest(std::span<const std::uint32_t> request,
                                CEnetConnLxepStatus& status) {
  // The length word and not the span decides how much is sent, since SendTextCommand's buffer is
  // longer than its message. SendAndReceive has already checked that length against the buffer and
  // the message limit.
  const std::size_t length = ntohl(request[kLength]);
  if (IsTcpMode()) {
    if (!SendTcp(request.data(), length)) {
      Fail(status, kStatusTransmitFailure);
      return false;
    }
  } else if (!SendUdp(status, request.data(), static_cast<std::uint16_t>(length))) {
    Fail(status, kStatusTransmitFailure);
    return false;
  }
  Fail(status, kStatusSuccess);
  return true;
}

bool CEnetConnLxep::ReceiveReply(std::span<std::uint32_t> reply, CEnetConnLxepStatus& status,
                                 std::uint32_t timeoutMs) {
  // Timeout is the result unless a step below sets another code.
  Fail(status, kStatusResponseTimeout);
  const std::size_t capacity = reply.size() * 4;
  if (capacity < kMinReplyBytes) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  try {
    if (IsTcpMode()) {
      // The fixed part is read first because its length word tells how much is still to come;
      // asking for more at once could wait for bytes that the peer never sends.
      if (!ReceiveExact(reply.data(), kMinReplyBytes, status, timeoutMs)) return false;
      const std::uint32_t length = ntohl(reply[kLength]);
      if (length != kMinReplyBytes) {
        if (length < kMinReplyBytes || length > capacity) {
          // The rest of this message cannot be skipped reliably: drop the stream.
          CloseTcp();
          Fail(status, kStatusInvalidData);
          return false;
        }
        // Counts bytes, as a reply may end inside a word. This read is handed the full timeout
        // again.
        if (!ReceiveExact(reply.data() + 5, length - kMinReplyBytes, status, timeoutMs)) {
          return false;
        }
      }
    } else {
      // One datagram is one whole message.
      if (!ReceiveUdp(reply.data(), capacity, status, timeoutMs)) return false;
      const std::uint32_t length = ntohl(reply[kLength]);
      // A length above what arrived means that part of the message is lost. A length below the
      // datagram's size is accepted.
      if (length < kMinReplyBytes || length > LastDatagramSize()) {
        Fail(status, kStatusInvalidData);
        return false;
      }
    }
  } catch (const CSocketException& e) {
    status.SetSocketFields(e);
    // A socket that is still open after the exception counts as a timeout; a closed one is
    // reported as missing.
    Fail(status, IsOpen() ? kStatusResponseTimeout : kStatusNoSocket);
    return false;
  } catch (...) {
    Fail(status, IsOpen() ? kStatusResponseTimeout : kStatusNoSocket);
    return false;
  }
  Fail(status, kStatusSuccess);
  return true;
}

bool CEnetConnLxep::ReceiveNextReply(std::span<std::uint32_t> reply, std::uint32_t expectedCode,
                                     CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // Takes a further message without sending a request, which only the TCP mode supports here.
  if (!IsTcpMode()) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  const std::size_t limit = std::min<std::size_t>(reply.size(), kMaxMessageWords);
  if (!ReceiveReply(reply.first(limit), status, timeoutMs)) return false;
  const std::uint32_t code = ntohl(reply[kCode]);
  // An expected code of 0 accepts every reply. Unlike Transact, this leaves even the first five
  // words in network order, so the caller has to convert them.
  if (expectedCode != 0 && code != expectedCode) {
    if (code == kErrorReply) {
      status.m_errorId = ErrorIdOf(reply);
      Fail(status, status.m_errorId == kErrorCodeBusy ? kStatusBusy : kStatusErrorReply);
    } else {
      Fail(status, kStatusInvalidData);
    }
    return false;
  }
  return true;
}

bool CEnetConnLxep::SendAndReceive(std::span<const std::uint32_t> request,
                                   std::span<std::uint32_t> reply, CEnetConnLxepStatus& status,
                                   std::uint32_t timeoutMs, int retries, std::uint32_t delayMs) {
  Fail(status, kStatusUnknown);
  // A span too short for a header counts as length 0 and is refused with the other bad lengths.
  // The comparison with the span's size keeps SendRequest from reading past the buffer.
  const std::uint32_t length = request.size() >= kHeaderWords ? ntohl(request[kLength]) : 0;
  if (length < kHeaderBytes || length > kMaxMessageBytes || length > request.size() * 4) {
    Fail(status, kStatusBadRequestLength);
    return false;
  }
  // A connection the peer ended while idle is reconnected before the request goes out, so
  // that the first request after a card's restart does not fail on the dead connection.
  if (m_autoReconnect && PeerEnded()) CloseTcp();
  if (!IsOpen()) {
    bool reopened = false;
    // Open may fail by its result or by an exception. Either way the request ends with
    // kStatusNoSocket, and the socket fields keep the details of a CSocketException.
    if (m_autoReconnect) {
      try {
        reopened = Open(status);
      } catch (const CSocketException& e) {
        status.SetSocketFields(e);
      } catch (...) {
      }
    }
    if (!reopened) {
      Fail(status, kStatusNoSocket);
      return false;
    }
  }
  // Every attempt sends the same words under the same number, so a late answer to the first
  // attempt is also accepted by the second.
  const std::uint32_t sequence = ntohl(request[kSequence]);
  try {
    for (int attempt = 0;;) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      if (SendRequest(request, status)) {
        // Stale replies are dropped, but they do not stretch the wait for the right one.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
          // Each receive gets only the time left until the deadline. With 1000 ms in all and a
          // stale reply after 300 ms, the next receive may wait about 700 ms. A remainder of 0
          // still allows one more receive.
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - Clock::now());
          if (left.count() < 0) {
            CloseTcp();
            Fail(status, kStatusResponseTimeout);
            break;
          }
          if (!ReceiveReply(reply, status, static_cast<std::uint32_t>(left.count()))) break;
          const std::uint32_t answered = ntohl(reply[kAnswered]);
          if (IsStale(answered, sequence)) continue;
          // Stale numbers are already sorted out, so a number that differs here lies ahead of the
          // request's.
          if (answered != sequence) {
            Fail(status, kStatusSequenceError);
          } else if (ntohl(reply[kCode]) == kErrorReply) {
            status.m_errorId = ErrorIdOf(reply);
            Fail(status, status.m_errorId == kErrorCodeBusy ? kStatusBusy : kStatusErrorReply);
          }
          break;
        }
      }
      ++attempt;
      // TCP repeats a request only when the peer answers busy; UDP repeats it after every failure,
      // since a datagram can get lost. With `retries` at 2 the request goes out at most three
      // times. An exception leaves the loop, so it is not followed by another attempt.
      const bool again = status.m_status == kStatusBusy ||
                         (!IsTcpMode() && status.m_status != kStatusSuccess);
      if (attempt > retries || !again) break;
    }
  } catch (const CSocketException& e) {
    status.SetSocketFields(e);
    Fail(status, IsOpen() ? kStatusUnknown : kStatusNoSocket);
  } catch (...) {
    Fail(status, IsOpen() ? kStatusUnknown : kStatusNoSocket);
  }
  return status.m_status == kStatusSuccess;
}

bool CEnetConnLxep::Transact(std::span<const std::uint32_t> request, std::uint32_t expectedCode,
                             std::span<std::uint32_t> reply, CEnetConnLxepStatus& status,
                             std::uint32_t timeoutMs, int retries, std::uint32_t delayMs) {
  if (!SendAndReceive(request, reply, status, timeoutMs, retries, delayMs)) return false;
  // Both words are still in network order, so they can be compared without conversion.
  if (reply[kAnswered] != request[kSequence]) {
    Fail(status, kStatusSequenceError);
    return false;
  }
  // Converts just the fixed part. The body has a different layout for each reply code and is left
  // to the caller, who must not convert these five words again.
  ConvertWords(reply.data(), 5, false);
  Fail(status, reply[kCode] == expectedCode ? kStatusSuccess : kStatusUnknown);
  return status.m_status == kStatusSuccess;
}

bool CEnetConnLxep::Transact(std::span<const std::uint32_t> request, std::uint32_t expectedCode,
                             std::vector<std::uint32_t>& reply, CEnetConnLxepStatus& status,
                             std::uint32_t timeoutMs, int retries, std::uint32_t delayMs) {
  // ReceiveReply takes the size of the buffer as the largest reply it accepts, so the vector
  // starts at full message size and is cut to the real length afterwards. A length of 43 bytes
  // leaves 11 words; a failure leaves none.
  reply.assign(kMaxMessageWords, 0);
  const bool ok = Transact(request, expectedCode, std::span<std::uint32_t>(reply), status,
                           timeoutMs, retries, delayMs);
  // A reply whose length is not whole words keeps its last bytes, in a zero-filled last word.
  reply.resize(ok ? (reply[kLength] + 3) / 4 : 0);
  return ok;
}

bool CEnetConnLxep::TransactExpectAck(std::span<const std::uint32_t> request,
                                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs,
                                      int retries, std::uint32_t delayMs) {
  std::vector<std::uint32_t> reply;
  return Transact(request, kAckReply, reply, status, timeoutMs, retries, delayMs);
}

bool CEnetConnLxep::ValuesTransact(std::span<const std::uint32_t> request,
                                   std::vector<std::uint32_t>& reply, CEnetConnLxepStatus& status,
                                   std::uint32_t timeoutMs, int retries, std::uint32_t delayMs) {
  if (!Transact(request, kValuesReply, reply, status, timeoutMs, retries, delayMs)) return false;
  // Word 5 is the result and word 6 the number of values, so a usable reply has at least seven
  // words. That also keeps the subtraction below from wrapping.
  if (reply.size() < 7) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  ConvertWords(reply.data() + 5, 2, false);
  if (reply[6] > reply.size() - 7) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  // After this the whole counted part is in host order; words behind the counted values stay as
  // they came.
  ConvertWords(reply.data() + 7, reply[6], false);
  return true;
}

bool CEnetConnLxep::ValuesTransact(std::span<const std::uint32_t> request, std::uint32_t& result,
                                   std::vector<std::uint32_t>& values,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs,
                                   int retries, std::uint32_t delayMs) {
  std::vector<std::uint32_t> reply;
  if (!ValuesTransact(request, reply, status, timeoutMs, retries, delayMs)) return false;
  result = reply[5];
  // Appends to the caller's list, so that WriteRecords can collect the values of several requests
  // in one list.
  values.insert(values.end(), reply.begin() + 7, reply.begin() + 7 + reply[6]);
  return true;
}

bool CEnetConnLxep::ValuesTransact(std::span<const std::uint32_t> request,
                                   std::size_t expectedCount, std::uint32_t& result,
                                   std::vector<std::uint32_t>& values,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs,
                                   int retries, std::uint32_t delayMs) {
  std::vector<std::uint32_t> got;
  if (!ValuesTransact(request, result, got, status, timeoutMs, retries, delayMs)) return false;
  // The values go through `got` first, so a reply with the wrong count leaves the caller's list as
  // it was. `result` has already been written by then.
  if (got.size() != expectedCount) {
    status.m_errorId = 1;
    Fail(status, kStatusInvalidData);
    return false;
  }
  values.insert(values.end(), got.begin(), got.end());
  return true;
}

bool CEnetConnLxep::RecordsTransact(std::span<const std::uint32_t> request, std::size_t keysSent,
                                    std::vector<LxepRecord>& records,
                                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> reply;
  if (!Transact(request, kRecordsReply, reply, status, timeoutMs, kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  // Word 5 is the number of records, which start at word 6. It is still in network order, because
  // Transact converts only the words before it.
  const std::uint32_t count = reply.size() > 5 ? ntohl(reply[5]) : 0;
  std::vector<LxepRecord> parsed;
  if (reply.size() <= 5 || !ParseRecords(ReplyView{reply}, 6, count, true, parsed)) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  if (count != keysSent) return false;
  records.insert(records.end(), parsed.begin(), parsed.end());
  return true;
}

// ---- typed requests -------------------------------------------------------------------

bool CEnetConnLxep::WriteRecords(std::uint32_t param, std::span<const LxepRecord> records,
                                 std::uint32_t& result, std::vector<std::uint32_t>& values,
                                 CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // The body may take up to 2042 words of records: with the two words before them and the
  // four-word header that makes 2048 words, or 8192 bytes.
  constexpr std::size_t kMaxRecordWords = 2043;
  std::size_t next = 0;
  // Set in advance so that an empty list, for which nothing is sent, ends as a success.
  Fail(status, kStatusSuccess);
  result = 0;
  while (next < records.size()) {
    std::vector<std::uint32_t> body{param, 0};
    std::size_t count = 0;
    std::size_t words = 0;
    while (next < records.size() && count < kMaxRecordsPerRequest) {
      const std::size_t recordWords = 2 + records[next].values.size();
      // Records are never split: one that no longer fits opens the next request. A record takes
      // two words more than it has values, for its key and its value count.
      if (words + recordWords >= kMaxRecordWords) break;
      body.push_back(records[next].key);
      body.push_back(static_cast<std::uint32_t>(records[next].values.size()));
      body.insert(body.end(), records[next].values.begin(), records[next].values.end());
      words += recordWords;
      ++count;
      ++next;
    }
    // Without this a record too large for an empty request would keep the outer loop running
    // forever, as `next` would not advance. Requests sent before it have already taken effect at
    // the peer.
    if (count == 0) {  // a record that fits no request
      Fail(status, kStatusBodyTooLong);
      return false;
    }
    // The place was reserved with 0 above, since the number of records is known only once the
    // request is full.
    body[1] = static_cast<std::uint32_t>(count);
    const auto request = BuildRequest(0x0002, body);
    if (!ValuesTransact(request, result, values, status, timeoutMs, kTypedRetries,
                        kTypedDelayMs)) {
      return false;
    }
    // A nonzero result stops the remaining requests, yet the method returns true because the
    // exchange itself worked. Callers must look at `result` to know whether all records were
    // written.
    if (result != 0) break;
  }
  return true;
}

bool CEnetConnLxep::WriteRecordRun(std::uint32_t param, std::uint32_t key,
                                   std::uint32_t firstStart, std::uint32_t count,
                                   std::uint32_t second, std::uint32_t& result,
                                   std::vector<std::uint32_t>& values,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  // All records share the key and the second value while the first counts up: start 10 and count 3
  // give {10, second}, {11, second} and {12, second}.
  for (std::uint32_t i = 0; i < count; ++i) records.push_back({key, {firstStart + i, second}});
  return WriteRecords(param, records, result, values, status, timeoutMs);
}

bool CEnetConnLxep::WriteRecordSix(std::uint32_t param, std::uint32_t key,
                                   const std::array<std::uint32_t, 6>& six,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // The body is that of WriteRecords with a single record: its number 1, the key and the value
  // count 6 are written out directly.
  std::vector<std::uint32_t> body{param, 1, key, 6};
  body.insert(body.end(), six.begin(), six.end());
  std::uint32_t result = 0;
  std::vector<std::uint32_t> values;
  if (!ValuesTransact(BuildRequest(0x0002, body), result, values, status, timeoutMs,
                      kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  // Here the result is judged at once, unlike in WriteRecords: success takes a zero result and
  // exactly one value, which must be zero as well.
  if (result != 0 || values.size() != 1 || values[0] != 0) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  return true;
}

bool CEnetConnLxep::QueryRecords(std::uint32_t param, std::span<const std::uint32_t> keys,
                                 std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                                 std::uint32_t timeoutMs) {
  // The number of keys is not limited here; a list too long for one message is refused by the
  // length check in SendAndReceive.
  std::vector<std::uint32_t> body{param, static_cast<std::uint32_t>(keys.size())};
  body.insert(body.end(), keys.begin(), keys.end());
  return RecordsTransact(BuildRequest(0x0003, body), keys.size(), records, status, timeoutMs);
}

bool CEnetConnLxep::QueryRecordSix(std::uint32_t param, std::uint32_t key,
                                   std::array<std::uint32_t, 6>& six,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  const std::uint32_t keys[] = {key};
  if (!QueryRecords(param, keys, records, status, timeoutMs)) return false;
  // More than six values are accepted and the surplus is ignored; fewer would let the copy below
  // run past the end.
  if (records.size() != 1 || records[0].values.size() < 6) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  std::copy_n(records[0].values.begin(), 6, six.begin());
  return true;
}

// With `convert` false the keys and values are handed out in network order, for callers that want
// the bytes as they were sent. The number of records is not known beforehand, so unlike
// RecordsTransact there is nothing to compare it with.
bool CEnetConnLxep::QueryAllRecords(std::uint32_t param, std::vector<LxepRecord>& records,
                                    bool convert, CEnetConnLxepStatus& status,
                                    std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {param};
  std::vector<std::uint32_t> reply;
  if (!Transact(BuildRequest(0x0004, body), kRecordsReply, reply, status, timeoutMs,
                kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  if (reply.size() <= 5 ||
      !ParseRecords(ReplyView{reply}, 6, ntohl(reply[5]), convert, records)) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  return true;
}

bool CEnetConnLxep::QueryAllPairs(std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                                  std::uint32_t timeoutMs) {
  std::vector<LxepRecord> got;
  if (!QueryAllRecords(256, got, true, status, timeoutMs)) return false;
  // All records are checked before the first is handed over, so a single one without exactly two
  // values leaves the caller's list unchanged.
  for (const LxepRecord& r : got) {
    if (r.values.size() != 2) {
      Fail(status, kStatusInvalidData);
      return false;
    }
  }
  records.insert(records.end(), got.begin(), got.end());
  return true;
}

bool CEnetConnLxep::QueryPairs(std::uint32_t param,
                               std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                               std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                               std::uint32_t timeoutMs) {
  // An empty list sends nothing, and the return at the end then reads this code.
  Fail(status, kStatusSuccess);
  for (std::size_t from = 0; from < pairs.size(); from += kMaxPairsPerRequest) {
    // The last request takes what is left: if the limit were 100, then 250 pairs would go out as
    // 100, 100 and 50. Records of earlier requests stay in the list when a later one fails.
    const std::size_t n = std::min(kMaxPairsPerRequest, pairs.size() - from);
    std::vector<std::uint32_t> body{param, static_cast<std::uint32_t>(n)};
    for (std::size_t i = from; i < from + n; ++i) {
      body.push_back(pairs[i].first);
      body.push_back(pairs[i].second);
    }
    if (!RecordsTransact(BuildRequest(0x0006, body), n, records, status, timeoutMs)) {
      return false;
    }
  }
  return status.m_status == kStatusSuccess;
}

bool CEnetConnLxep::QueryPairRun(std::uint32_t param, std::uint32_t first,
                                 std::uint32_t secondStart, std::uint32_t count,
                                 std::vector<std::uint32_t>& seconds,
                                 CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t i = 0; i < count; ++i) pairs.emplace_back(first, secondStart + i);
  std::vector<LxepRecord> records;
  if (!QueryPairs(param, pairs, records, status, timeoutMs)) return false;
  // Indexing by pair is within range because `records` started empty and RecordsTransact succeeds
  // only if a reply holds as many records as were asked for. Each record must repeat its pair as
  // key and first value, which proves that the order was kept.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const LxepRecord& r = records[i];
    if (r.key != pairs[i].first || r.values.size() != 2 || r.values[0] != pairs[i].second) {
      Fail(status, kStatusInvalidData);
      return false;
    }
  }
  // Runs only after all records have passed, so a mismatch leaves `seconds` untouched.
  for (const LxepRecord& r : records) seconds.push_back(r.values[1]);
  return true;
}

bool CEnetConnLxep::WriteEntries(std::span<const LxepEntry24> entries, std::uint32_t& result,
                                 std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                                 std::uint32_t timeoutMs) {
  // Refused before anything is sent, as an empty list would make a request without entries.
  if (entries.empty() || entries.size() >= 512) return false;
  std::vector<std::uint32_t> body{static_cast<std::uint32_t>(entries.size())};
  for (const LxepEntry24& e : entries) {
    std::uint32_t at4, at8;
    // Bytes 4 to 11 are taken as two integers in the machine's own byte order, and memcpy avoids a
    // misaligned read. BuildRequest later swaps them with the rest of the body.
    std::memcpy(&at4, e.data() + 4, 4);
    std::memcpy(&at8, e.data() + 8, 4);
    body.push_back(at4);
    body.push_back(at8);
    // Bytes 0 to 3 are read with the highest byte first, and the two groups below with the lowest
    // first: bytes 16 to 19 holding 1, 2, 3, 4 give 0x04030201. Bytes 12 to 15 are not sent.
    body.push_back(Quad({e[0], e[1], e[2], e[3]}));
    body.push_back(Quad({e[19], e[18], e[17], e[16]}));
    body.push_back(Quad({e[23], e[22], e[21], e[20]}));
  }
  return ValuesTransact(BuildRequest(0x0007, body), result, values, status, timeoutMs,
                        kTypedRetries, kTypedDelayMs);
}

bool CEnetConnLxep::QueryList(std::vector<LxepListRecord>& records, CEnetConnLxepStatus& status,
                              std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> reply;
  if (!Transact(BuildRequest(0x0008, {}), 0x80000008u, reply, status, timeoutMs, kTypedRetries,
                kTypedDelayMs)) {
    return false;
  }
  const ReplyView view{reply};
  // The count is at word 11 and the first record at words 12 to 15, so a nonzero count needs at
  // least 16 words.
  const std::uint32_t n = view.size() > 11 ? view[11] : 0;
  if (view.size() <= 11 || n >= 512 || (n > 0 && view.size() < 16)) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  if (n == 0) {
    // An empty list is handed out as one placeholder record, so after a success the caller's list
    // has always grown. Callers cannot tell an empty list by its size.
    records.push_back(LxepListRecord{0, {}, {}, {255, 255, 255, 0}});
    return true;
  }
  const LxepListRecord record{view[12], ToQuad(view[13]), ToQuad(view[14]), ToQuad(view[15])};
  records.insert(records.end(), n, record);
  return true;
}

bool CEnetConnLxep::ReadVersionList(std::vector<CVersionListEntry>& entries,
                                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {0};
  // Texts need not fill whole words, so the reply is read by its byte length.
  std::vector<std::uint32_t> reply(kMaxMessageWords, 0);
  if (!Transact(BuildRequest(0x0500, body), 0x80000500u, std::span<std::uint32_t>(reply), status,
                timeoutMs, kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  ConvertWords(reply.data(), 5, true);  // back to wire order, so the reply is one byte string
  // The length is in bytes and may end inside a word; passing it on exactly keeps the zero fill
  // behind the reply out of the texts.
  const std::size_t length = std::min<std::size_t>(ntohl(reply[kLength]), kMaxMessageBytes);
  std::vector<CVersionListEntry> parsed;
  if (!ParseVersionEntries({reinterpret_cast<const std::uint8_t*>(reply.data()), length},
                           parsed)) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  // Parsed into a list of its own first, so a reply that breaks off halfway adds nothing.
  entries.insert(entries.end(), parsed.begin(), parsed.end());
  return true;
}

bool CEnetConnLxep::ReadActiveApplication(CVersionListEntry& entry, CEnetConnLxepStatus& status,
                                          std::uint32_t timeoutMs) {
  std::vector<CVersionListEntry> entries;
  if (!ReadVersionList(entries, status, timeoutMs)) return false;
  // Searches from the back, so if several applications are marked active the last one in the list
  // wins.
  const auto active = std::find_if(entries.rbegin(), entries.rend(), [](const auto& e) {
    return e.IsActive() && e.GetKind() == CVersionListEntry::kApp;
  });
  // The list itself was read, so `status` still says success here: a false result with that code
  // means that no application is active.
  if (active == entries.rend()) return false;
  entry = *active;
  return true;
}

bool CEnetConnLxep::ReadTable(std::vector<LxepTableEntry>& entries, CEnetConnLxepStatus& status,
                              std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {0};
  std::vector<std::uint32_t> reply;
  if (!Transact(BuildRequest(0x0501, body), 0x80000501u, reply, status, timeoutMs,
                kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  const ReplyView view{reply};
  const std::uint32_t n = view.size() > 6 ? view[6] : 0;
  // Word 5 must be zero and word 6 is the count; four words per entry follow from word 7. The
  // largest count, 510, ends at 7 + 4 * 510 = 2047 words.
  if (view.size() <= 6 || view[5] != 0 || n > 510 || 7 + 4 * std::size_t{n} > view.size()) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  for (std::size_t i = 0, at = 7; i < n; ++i, at += 4) {
    entries.push_back({view[at], view[at + 1], ToQuad(view[at + 2]), ToQuad(view[at + 3])});
  }
  return true;
}

bool CEnetConnLxep::WriteTable(std::span<const LxepTableEntry> entries,
                               CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // 24 bytes are the four header words and the two words before the entries, and each entry adds
  // 16. 509 entries make 8168 bytes and pass; 510 make 8184 and are refused.
  if (24 + 16 * entries.size() > 8176) {
    Fail(status, kStatusBodyTooLong);
    return false;
  }
  std::vector<std::uint32_t> body{0, static_cast<std::uint32_t>(entries.size())};
  for (const LxepTableEntry& e : entries) {
    body.insert(body.end(), {e.first, e.second, Quad(e.third), Quad(e.fourth)});
  }
  return TransactExpectAck(BuildRequest(0x0502, body), status, timeoutMs, kTypedRetries,
                           kTypedDelayMs);
}

bool CEnetConnLxep::SendTextCommand(std::uint32_t p1, std::uint32_t p2, std::uint32_t p3,
                                    bool flag, const std::string& text, std::uint32_t& result,
                                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  constexpr std::size_t kMaxText = 8147;
  if (text.size() > kMaxText) {
    Fail(status, kStatusBodyTooLong);
    return false;
  }
  const std::uint32_t body[] = {p1, p2, p3, flag ? 1u : 0u, 0,
                                static_cast<std::uint32_t>(text.size())};
  std::vector<std::uint32_t> request = BuildRequest(0x0700, body);
  // The text and its terminating zero follow the words; the length word counts the text.
  request.resize(request.size() + (text.size() + 1 + 3) / 4, 0);
  std::memcpy(request.data() + kHeaderWords + 6, text.data(), text.size());
  // 40 bytes are the four header words and the six body words. A text of 5 characters gives length
  // 45 in a buffer of 48 bytes, and SendRequest sends only the bytes that the length counts.
  request[kLength] = htonl(static_cast<std::uint32_t>(40 + text.size()));
  std::vector<std::uint32_t> reply;
  if (!Transact(request, 0x80000700u, reply, status, timeoutMs, kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  if (reply.size() < 6) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  // Word 5 is the command's own result. A nonzero one is handed out in `result` and also makes the
  // call fail, with kStatusCommandResult, so callers can tell it from a failed exchange.
  result = ntohl(reply[5]);
  if (result != 0) Fail(status, kStatusCommandResult);
  return result == 0;
}

bool CEnetConnLxep::Select(std::uint32_t param, CEnetConnLxepStatus& status,
                           std::uint32_t timeoutMs) {
  // Taken once and used for both attempts below, so the second goes out under the same number as
  // the first.
  const std::uint32_t sequence = NextSequence();
  const std::uint32_t body[] = {0, param};
  const auto source = static_cast<std::uint32_t>(m_sourceId);
  if (TransactExpectAck(BuildRequestAs(source, sequence, 0x0701, body), status, timeoutMs,
                        kTypedRetries, kTypedDelayMs)) {
    return true;
  }
  // Only an error reply with id 1 leads to the second attempt, which asks for 0 instead of
  // `param`. With `param` already 0 that would repeat the same request. A true result does not
  // tell which of the two was accepted.
  if (status.m_errorId != 1 || param == 0) return false;
  const std::uint32_t retry[] = {0, 0};
  return TransactExpectAck(BuildRequestAs(source, sequence, 0x0701, retry), status, timeoutMs,
                           kTypedRetries, kTypedDelayMs);
}

bool CEnetConnLxep::ReadValues(std::uint32_t param, std::uint32_t count,
                               std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                               std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {param, 2, count};
  std::vector<std::uint32_t> reply;
  if (!Transact(BuildRequest(0x0702, body), 0x80000702u, reply, status, timeoutMs,
                kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  const ReplyView view{reply};
  // The reply has to repeat the three words of the request before its values count as the answer.
  // The size is tested first, so that the subtraction at the end cannot wrap.
  if (view.size() < 8 || view[5] != param || view[6] != 2 || view[7] != count ||
      count > view.size() - 8) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) values.push_back(view[8 + i]);
  return true;
}

bool CEnetConnLxep::WriteValues(std::uint32_t param, std::span<const std::uint32_t> values,
                                CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // 28 bytes are the four header words and the three words before the values.
  if (28 + 4 * values.size() > kMaxMessageBytes) {
    Fail(status, kStatusBodyTooLong);
    return false;
  }
  std::vector<std::uint32_t> body{param, 2, static_cast<std::uint32_t>(values.size())};
  body.insert(body.end(), values.begin(), values.end());
  return TransactExpectAck(BuildRequest(0x0703, body), status, timeoutMs, kTypedRetries,
                           kTypedDelayMs);
}

bool CEnetConnLxep::ReplyTextPart(std::span<const std::uint32_t> reply, std::uint32_t param,
                                  std::u16string& text, bool& more, CEnetConnLxepStatus& status) {
  const ReplyView view{reply};
  if (view.size() < 10 || view[7] != param) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  const std::uint32_t encoding = view[6];
  const std::uint32_t count = view[9];
  const std::size_t room = (view.size() - 10) * 4;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.data() + 10);
  // Encoding 0 holds one byte per character, and zero bytes are left out of the text. The limits
  // fill one message exactly: 40 bytes before the text plus 8152 make 8192, as do 40 plus 2 * 4076
  // for encoding 1.
  if (encoding == 0 && count <= 8152 && count <= room) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (bytes[i] != 0) text.push_back(static_cast<char16_t>(bytes[i]));
    }
  } else if (encoding == 1 && count <= 4076 && count * 2u <= room) {
    for (std::uint32_t i = 0; i < count; ++i) {
      char16_t unit;
      // The two bytes are copied as they stand, without a change of byte order, unlike the numbers
      // in front of them.
      std::memcpy(&unit, bytes + 2 * i, 2);
      text.push_back(unit);
    }
  } else {
    Fail(status, kStatusInvalidData);
    return false;
  }
  // Word 8 is nonzero while further parts follow; it is handed out only after the text of this
  // part has been accepted.
  more = view[8] != 0;
  return true;
}

bool CEnetConnLxep::ReadText(std::uint32_t param, std::u16string& text,
                             CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  // Replaces the caller's text, whereas the list queries append. After a failure it holds the
  // parts received up to then.
  text.clear();
  const std::uint32_t body[] = {param};
  std::vector<std::uint32_t> reply;
  if (!Transact(BuildRequest(0x0704, body), 0x80000704u, reply, status, timeoutMs,
                kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  bool more = false;
  if (!ReplyTextPart(reply, param, text, more, status)) return false;
  // The peer sends the further parts without being asked, so they are only received here. In UDP
  // mode ReceiveNextReply refuses, so there only a text of one part can be read.
  while (more) {
    reply.assign(kMaxMessageWords, 0);
    if (!ReceiveNextReply(reply, 0x80000704u, status, timeoutMs)) return false;
    ConvertWords(reply.data(), 5, false);
    reply.resize(reply[kLength] / 4);
    if (!ReplyTextPart(reply, param, text, more, status)) return false;
  }
  return true;
}

bool CEnetConnLxep::WritePair(std::uint32_t p1, std::uint32_t p2, CEnetConnLxepStatus& status,
                              std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {p1, p2};
  return TransactExpectAck(BuildRequest(0x0705, body), status, timeoutMs, kTypedRetries,
                           kTypedDelayMs);
}

std::int32_t CEnetConnLxep::SimpleExchange(std::uint32_t code, std::uint32_t expectedCode,
                                           std::size_t replyBytes,
                                           std::vector<std::uint32_t>* values,
                                           std::uint32_t timeoutMs) {
  CEnetConnLxepStatus status;
  // Uses the fixed detection source id in place of m_sourceId, which sets these exchanges apart
  // from the typed requests.
  const auto request = BuildRequestAs(kDetectSourceId, NextSequence(), code, {});
  std::vector<std::uint32_t> reply(replyBytes / 4, 0);
  if (!SendAndReceive(request, reply, status, timeoutMs, kTypedRetries, kTypedDelayMs)) {
    return status.m_status;
  }
  // SendAndReceive is called directly and not through Transact, so the number and the code are
  // checked here, with the reply still in network order. Failures come back as a plain code
  // because there is no status object to fill.
  if (reply[kAnswered] != request[kSequence]) return kStatusSequenceError;
  if (ntohl(reply[kCode]) != expectedCode) return kStatusUnknown;
  if (values != nullptr) {
    // The first five words are not converted here, so only indexes from 5 on give right values in
    // this view.
    const ReplyView view{std::span<const std::uint32_t>(reply).first(ntohl(reply[kLength]) / 4)};
    const std::uint32_t n = view.size() > 5 ? view[5] : 0;
    if (view.size() <= 5 || n > view.size() - 6) return kStatusInvalidData;
    for (std::size_t i = 0; i < n; ++i) values->push_back(view[6 + i]);
  }
  return kStatusSuccess;
}

std::int32_t CEnetConnLxep::ReadStatusWords(std::vector<std::uint32_t>& values,
                                            std::uint32_t timeoutMs) {
  return SimpleExchange(0x1000, 0x80001000u, kMaxMessageBytes, &values, timeoutMs);
}

std::int32_t CEnetConnLxep::DetectRouter(std::uint32_t timeoutMs) {
  // The buffer has room for six words. Being the largest reply that ReceiveReply accepts, it makes
  // a longer answer fail as invalid data.
  return SimpleExchange(0x4000, 0x80004000u, 24, nullptr, timeoutMs);
}

bool CEnetConnLxep::QueryValues(std::uint32_t param, std::vector<std::uint32_t>& values,
                                CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  constexpr std::size_t kMaxValues = 2043;
  constexpr std::size_t kFirstValue = 6;
  // A card's status may run past the 8192 bytes of a message: a reply of up to 64 KiB is read
  // whole (so that the stream stays in step) and its first values are taken.
  constexpr std::size_t kLongestReplyWords = 65536 / 4;
  const std::uint32_t body[] = {param};
  std::vector<std::uint32_t> reply(kLongestReplyWords, 0);
  if (!Transact(BuildRequest(0x5000, body), 0x80005000u, std::span<std::uint32_t>(reply), status,
                timeoutMs, kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  // The length was checked against the buffer on receipt, so this only ever shortens it.
  reply.resize((reply[kLength] + 3) / 4);
  const ReplyView view{reply};
  if (view.size() < 6) return true;  // a 20-byte reply carries no values
  // The reply repeats `param` at word 5 and carries no count: the values are whatever follows, up
  // to kMaxValues.
  if (view[5] != param) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  const std::size_t n = std::min(kMaxValues, view.size() - kFirstValue);
  for (std::size_t i = 0; i < n; ++i) values.push_back(view[kFirstValue + i]);
  return true;
}

bool CEnetConnLxep::QueryFirstValue(std::uint32_t& value, CEnetConnLxepStatus& status,
                                    std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> values;
  if (!QueryValues(0, values, status, timeoutMs)) return false;
  // A reply without values is a success for QueryValues but leaves nothing to return here, so it
  // becomes an error.
  if (values.empty()) {
    Fail(status, kStatusInvalidData);
    return false;
  }
  value = values[0];
  return true;
}
