/*
 * Runs the commands for one control card over either of two links, LXEP over Ethernet or the
 * serial port, as m_ethernetMode selects. Commands hold a BusyScope while they talk to the card,
 * and the calls that change the link, the device or the address refuse while a command runs. What
 * is learned about the card is kept in m_identity until a failed card read or a change of link
 * resets it. WriteFlash hands each chosen file to WriteImageRow, which goes through TransferImage
 * over Ethernet and WriteImageOverSerial otherwise.
 */
#include "OmniConfig/Core/RouterConfigDoc.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kProductIdParameter = 0;
constexpr std::uint32_t kIdentityParameter = 2;
constexpr std::uint32_t kTakeListCode = 144;
constexpr std::uint32_t kIdentityTimeoutMs = 500;
constexpr std::uint32_t kErrorWritingFile = 11;
constexpr std::uint32_t kSerialConfigTimeoutMs = 500;
constexpr const char* kSerialCannot =
    "Unable to perform this operation via serial port on the front of the card.\n"
    "Please connect via Ethernet.";
constexpr const char* kNoCardChosen =
    "Unable to write flash.\nNo card is chosen: choose the card in the card tree or enter its "
    "address first.";
constexpr auto kBetweenImages = std::chrono::milliseconds(500);  // the file command failed without an answer

}  // namespace

// Busy from the outermost command's start to its end: a command that runs others (the flash
// write runs one transfer per image) stays busy in between.
RouterConfigDoc::RouterConfigDoc(IMessageSink& messages, IBusyIndicator& busy,
                                 std::string productName)
    : m_messages(messages), m_busy(busy), m_productName(std::move(productName)) {
  // WriteFlash closes the connection after writing and relies on the next request to open it
  // again.
  m_enet.SetAutoReconnect(true);
}

// Returns false while a command runs, so that the command keeps the address it began with.
bool RouterConfigDoc::SetEthernetAddress(std::uint32_t address, std::uint16_t port) {
  if (CommandRunning()) return false;
  // An open connection belongs to the old address or port; if it stayed open, requests could still
  // go to the former card.
  if (address != m_enet.GetAddress() || port != m_enet.GetPort()) m_enet.Close();
  m_enet.SetPortAndAddress(port, address);
  return true;
}

// Returns false in every case, so that a caller can report and leave with one `return
// Failed(status)`.
bool RouterConfigDoc::Failed(const CEnetConnLxepStatus& status) {
  ReportLxepResult(m_messages, status, true);
  return false;
}

void RouterConfigDoc::ShowOwn(const std::string& text) {
  m_messages.Show(m_productName, text, MessageIcon::kExclamation);
}

// The device path is stored only after the open succeeds, so a failed open does not change what
// CardText shows.
bool RouterConfigDoc::OpenSerial(const std::string& devicePath, std::uint32_t baud) {
  if (CommandRunning()) return false;
  if (!m_serial.OpenDevice(devicePath, baud)) return false;
  m_serialDevice = devicePath;
  return true;
}

// Asking for the link already in use does nothing, which keeps the data read so far. Ethernet mode
// releases the serial device; switching back does not open it again, which is left to OpenSerial.
void RouterConfigDoc::SetEthernetMode(bool ethernet) {
  if (ethernet == m_ethernetMode || CommandRunning()) return;
  m_ethernetMode = ethernet;
  if (ethernet) m_serial.Close();
  // The card on the other link is another, or not read over it yet: nothing of the one read
  // before stays for the views to show or use.
  ResetRouterData();
  m_ports = {};
}

// Succeeds only when the card answers with kOwnProductMarker. Otherwise the product id becomes
// kNoProductId, so that no earlier id survives, and `showErrors` decides whether the operator is
// told.
bool RouterConfigDoc::ReadProductIdOverSerial(bool showErrors) {
  BusyScope busy(*this);
  std::uint8_t marker = 0, id = 0;
  const int status = m_serial.Read10(kCardAddress, marker, id);
  const bool read = ReportCommResult(m_messages, status, showErrors);
  if (read && marker == kOwnProductMarker) {
    m_identity.productId = id;
    return true;
  }
  m_identity.productId = kNoProductId;
  // The two texts tell a card that answered with another marker from one that could not be read.
  if (showErrors) {
    ShowOwn(read ? "Not an QUORVEX product. Unable to read the configuration of this product."
                 : "Unable to read the product Id.");
  }
  return false;
}

// Over Ethernet the id is the first value of parameter 0. An answer without values counts as a
// failure, just like no answer.
bool RouterConfigDoc::ReadProductId(bool showErrors) {
  if (!m_ethernetMode) return ReadProductIdOverSerial(showErrors);
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  const bool read = m_enet.QueryValues(kProductIdParameter, values, status, kIdentityTimeoutMs);
  ReportLxepResult(m_messages, status, showErrors);
  if (read && !values.empty()) {
    m_identity.productId = values[0];
    return true;
  }
  m_identity.productId = kNoProductId;
  if (showErrors) ShowOwn("Unable to read the product Id.");
  return false;
}

// The two link functions may leave m_identity half filled when they fail and count on the reset
// made here, so they should be reached through this method.
bool RouterConfigDoc::ReadControlCardType() {
  const bool read =
      m_ethernetMode ? ReadControlCardTypeOverEthernet() : ReadControlCardTypeOverSerial();
  // A card that could not be read is no card: nothing of the one read before stays for the
  // views to use.
  if (!read) ResetRouterData();
  return read;
}

bool RouterConfigDoc::ReadControlCardTypeOverEthernet() {
  BusyScope busy(*this);
  // Set before the query, so that the former card's frame id cannot pass for this one's.
  m_identity.frameId = kUnknownFrameId;
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> values;
  if (!m_enet.QueryValues(kIdentityParameter, values, status, kIdentityTimeoutMs)) {
    return Failed(status);
  }
  // The identity needs all four values, so a shorter answer is turned into an invalid-data status
  // and reported like a failed query.
  if (values.size() < 4) {
    status.m_status = lx::lxep::kStatusInvalidData;
    return Failed(status);
  }
  m_identity = {values[0], values[1], values[2], values[3]};
  return true;
}

// Builds the identity from three requests: card type, product id and frame id. The first two must
// succeed; the frame id is optional, and the method returns true without it.
bool RouterConfigDoc::ReadControlCardTypeOverSerial() {
  BusyScope busy(*this);
  m_identity.frameId = kUnknownFrameId;
  lx::lxsp::ValueRecord card;
  if (!ReportCommResult(m_messages, m_serial.Read13(kCardAddress, card), true)) return false;
  // A type outside this list ends the read before the product id is asked for.
  constexpr std::int32_t kConfigurable[] = {263, 353, 374, 529, 666, 833};
  if (std::find(std::begin(kConfigurable), std::end(kConfigurable), card.value) ==
      std::end(kConfigurable)) {
    ShowOwn("This control card type (" + std::to_string(card.value) +
            ") cannot be configured by this tool.");
    return false;
  }
  m_identity.controlCardType = static_cast<std::uint32_t>(card.value);
  m_identity.cardWord2 = static_cast<std::uint32_t>(card.extra[0]);
  if (!ReadProductIdOverSerial(true)) return false;
  ReadFrameIdOverSerial();
  return true;
}

// The frame id is configuration parameter 2; a card that does not tell leaves it as it was.
void RouterConfigDoc::ReadFrameIdOverSerial() {
  constexpr std::uint8_t kFrameIdParameter = 2;
  std::uint8_t frame = 0;
  // A failure is not shown to the operator; the kUnknownFrameId set by the caller then remains.
  if (m_serial.Read4F(kCardAddress, kFrameIdParameter, frame, kSerialConfigTimeoutMs) ==
      lx::lxsp::kSuccess) {
    m_identity.frameId = frame;
  }
}

// Guard for commands that the serial link cannot do. It shows the reason itself, so callers just
// return false.
bool RouterConfigDoc::EthernetOnly() {
  if (m_ethernetMode) return true;
  ShowOwn(kSerialCannot);
  return false;
}

bool RouterConfigDoc::ReadVersions(std::vector<CVersionListEntry>& entries) {
  BusyScope busy(*this);
  if (!m_ethernetMode) {
    return ReportCommResult(m_messages, m_serial.ReadVersionList(kCardAddress, entries), true);
  }
  CEnetConnLxepStatus status;
  if (!m_enet.ReadVersionList(entries, status, kIdentityTimeoutMs)) return Failed(status);
  return true;
}

// Splits the pairs into requests of at most kMaxPairsPerTakeRequest and sends them in order. True
// means only that the requests sent were answered; whether the card refused a take is in `overall`
// and `results`. It neither shows messages nor marks the document busy, so the caller has to do
// both.
bool RouterConfigDoc::SendTakeList(std::uint32_t kind, const std::vector<TakePair>& pairs,
                                   CEnetConnLxepStatus& status, std::uint32_t& overall,
                                   std::vector<std::uint32_t>& results,
                                   std::uint32_t timeoutMs) {
  overall = 0;
  // A nonzero overall status stops the loop: later pairs are not sent, and earlier requests are
  // not undone. An empty list sends nothing and returns true with status 0.
  for (std::size_t next = 0; next < pairs.size() && overall == 0;) {
    // If the limit were 100, 250 pairs would go out as 100, 100 and 50.
    const std::size_t n = std::min(pairs.size() - next, kMaxPairsPerTakeRequest);
    // The body is the kind, the count and then two words per pair: kind 0 with the single pair 3,
    // 7 gives 0, 1, 3, 7.
    std::vector<std::uint32_t> body{kind, static_cast<std::uint32_t>(n)};
    for (std::size_t i = next; i < next + n; ++i) {
      body.push_back(pairs[i].first);
      body.push_back(pairs[i].second);
    }
    if (!m_enet.ValuesTransact(m_enet.BuildRequest(kTakeListCode, body), n, overall, results,
                               status, timeoutMs, CEnetConnLxep::kTypedRetries,
                               CEnetConnLxep::kTypedDelayMs)) {
      return false;
    }
    next += n;
  }
  return true;
}

// An unknown kind returns false without a message. Over Ethernet both the overall status and the
// record's own status must be 0; the message prefers the record's status, which is the more
// specific one, and falls back to the overall one.
bool RouterConfigDoc::SendChop(std::uint32_t kind, const ChopRecord& chop,
                               std::uint32_t timeoutMs) {
  if (kind != kStereoChop && kind != kMonoChop) return false;
  BusyScope busy(*this);
  if (!m_ethernetMode) return SendChopOverSerial(kind, chop);
  // One take record in place of the pairs; the channels are not part of it.
  const std::uint32_t body[] = {kind, 1, chop.input1, chop.input2, chop.output, chop.interval};
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  if (!m_enet.ValuesTransact(m_enet.BuildRequest(kTakeListCode, body), 1, overall, results,
                             status, timeoutMs, CEnetConnLxep::kTypedRetries,
                             CEnetConnLxep::kTypedDelayMs)) {
    return Failed(status);
  }
  if (overall == 0 && results[0] == 0) return true;
  ShowOwn("Error: Unable to execute the chop( status = " +
          TakeStatusName(results[0] != 0 ? results[0] : overall) + ")");
  return false;
}

namespace {

// A mono channel number as port and channel: odd numbers are channel 1, even ones channel 2.
std::pair<std::uint16_t, std::uint16_t> MonoPortAndChannel(std::uint32_t n) {
  // Mono 5 is port 3 channel 1, and mono 6 is port 3 channel 2. ReadMonoCrosspointsOverSerial does
  // the reverse, so the two must change together.
  return n % 2 == 1 ? std::pair{static_cast<std::uint16_t>((n + 1) / 2), std::uint16_t{1}}
                    : std::pair{static_cast<std::uint16_t>(n / 2), std::uint16_t{2}};
}

}  // namespace

// Sends one command per pair, in order. The first failure ends the list with a message that names
// its pair; the takes before it are already made and are not undone.
bool RouterConfigDoc::ExecuteTakesOverSerial(std::uint32_t kind,
                                             const std::vector<TakePair>& pairs) {
  constexpr std::uint32_t kSerialTakeTimeoutMs = 500;
  constexpr std::uint32_t kTakeKinds[] = {0, 1, 5, 6, 13};  // sent as they are
  constexpr std::uint32_t kMonoTake = 9;
  // Kind 9 is not sent as it is: its numbers count mono channels, so each is split into port and
  // channel first. Any other kind outside the list returns false without a message.
  const bool plain = std::find(std::begin(kTakeKinds), std::end(kTakeKinds), kind) != std::end(kTakeKinds);
  if (!plain && kind != kMonoTake) return false;  // the serial link has no such take
  BusyScope busy(*this);
  for (const TakePair& pair : pairs) {
    int status = 0;
    if (plain) {
      status = m_serial.Take(static_cast<std::uint8_t>(kind), static_cast<std::uint16_t>(pair.first),
                             static_cast<std::uint16_t>(pair.second), kSerialTakeTimeoutMs);
    } else {
      const auto [inPort, inChannel] = MonoPortAndChannel(pair.first);
      const auto [outPort, outChannel] = MonoPortAndChannel(pair.second);
      status = m_serial.MonoTake(inPort, inChannel, outPort, outChannel, kSerialTakeTimeoutMs);
    }
    if (!ReportCommResult(m_messages, status, true)) {
      m_messages.Show({}, "Error: Unable to execute the take: " + std::to_string(pair.first) +
                              "  --> " + std::to_string(pair.second),
                      MessageIcon::kExclamation);
      return false;
    }
  }
  return true;
}

// Over Ethernet the overall status decides. When it is not 0, the message names the first pair
// with a nonzero result, or gives just the overall status if no single result is nonzero.
bool RouterConfigDoc::ExecuteTakes(std::uint32_t kind, const std::vector<TakePair>& pairs,
                                   std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return ExecuteTakesOverSerial(kind, pairs);
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  bool sent = false;
  {
    // The scope ends before any message is shown, so by then this command no longer counts as
    // busy.
    BusyScope busy(*this);
    sent = SendTakeList(kind, pairs, status, overall, results, timeoutMs);
  }
  if (!sent) return Failed(status);
  if (overall == 0) return true;
  std::string text = "Error: ";
  const auto refused = std::find_if(results.begin(), results.end(),
                                    [](std::uint32_t r) { return r != 0; });
  if (refused != results.end()) {
    // The position in `results` picks the pair, so both lists must stay in the same order.
    const TakePair& pair = pairs[static_cast<std::size_t>(refused - results.begin())];
    text += "Unable to execute the take: " + std::to_string(pair.first) + " --> " +
            std::to_string(pair.second) + "( status = " + TakeStatusName(*refused) + ")";
  } else {
    text += "Unable to execute the take(s): overall status = " + TakeStatusName(overall);
  }
  m_messages.Show({}, text, MessageIcon::kExclamation);
  return false;
}

// Appends to `records` only after the whole range was read, over either link, so a failed read
// leaves the caller's list as it was.
bool RouterConfigDoc::ReadCrosspoints(std::uint32_t first, std::uint32_t count,
                                      std::uint32_t mode, std::vector<CrosspointRecord>& records,
                                      std::uint32_t timeoutMs) {
  BusyScope busy(*this);
  if (!m_ethernetMode) return ReadCrosspointsOverSerial(first, count, mode, records);
  CEnetConnLxepStatus status;
  std::vector<CrosspointRecord> read;
  if (!ReadCrosspointRange(m_enet, first, count, mode, read, status, timeoutMs)) {
    return Failed(status);
  }
  records.insert(records.end(), read.begin(), read.end());
  return true;
}

// Follows the same append rule as ReadCrosspoints, but works over Ethernet only; over serial it
// returns false without a message.
bool RouterConfigDoc::ReadCrosspointsWithFollow(std::uint32_t first, std::uint32_t count,
                                                std::uint32_t selector,
                                                std::vector<CrosspointRecordExt>& records,
                                                std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<CrosspointRecordExt> read;
  if (!ReadCrosspointRangeExt(m_enet, first, count, selector, read, status, timeoutMs)) {
    return Failed(status);
  }
  records.insert(records.end(), read.begin(), read.end());
  return true;
}

// The serial link counts the interval in half frames.
bool RouterConfigDoc::SendChopOverSerial(std::uint32_t kind, const ChopRecord& chop) {
  constexpr std::uint32_t kChopTimeoutMs = 500;
  const auto v = [](std::uint32_t value) { return static_cast<std::uint16_t>(value); };
  // An interval of 15 goes out as 30 here, while SendChop puts 15 unchanged into the Ethernet
  // request.
  const std::uint16_t interval = v(2 * chop.interval);
  // Only the mono chop carries channels; the stereo chop passes just the two inputs and the
  // output.
  const int status =
      kind == kStereoChop
          ? m_serial.Chop(v(chop.input1), v(chop.input2), v(chop.output), interval, kChopTimeoutMs)
          : m_serial.MonoChop(v(chop.input1), v(chop.channel1), v(chop.input2), v(chop.channel2),
                              v(chop.output), v(chop.outputChannel), interval, kChopTimeoutMs);
  return ReportCommResult(m_messages, status, true);
}

// Two records per output, channel 1 (level 1) then channel 2 (level 2), inputs as mono
// numbers.
bool RouterConfigDoc::ReadMonoCrosspointsOverSerial(std::uint32_t first, std::uint32_t count,
                                                    std::vector<CrosspointRecord>& records) {
  constexpr std::uint32_t kSerialReadTimeoutMs = 1000;
  constexpr std::uint16_t kPortBits = 0x0FFF;
  std::array<std::vector<std::pair<std::uint16_t, std::uint16_t>>, 2> levels;
  // Both levels are read before the first record is added, so a failure on level 2 adds nothing.
  for (std::uint16_t level = 1; level <= 2; ++level) {
    const int status = m_serial.ReadMonoSources(static_cast<std::uint16_t>(first), level,
                                                static_cast<std::uint16_t>(count),
                                                levels[level - 1], kSerialReadTimeoutMs);
    if (!ReportCommResult(m_messages, status, true)) return false;
  }
  const auto mono = [](const std::pair<std::uint16_t, std::uint16_t>& entry) -> std::uint32_t {
    // The low 12 bits hold the port and the upper four are masked off. Port 3 becomes 5 on channel
    // 1 and 6 on channel 2.
    const std::uint32_t port = entry.first & kPortBits;
    return (entry.second & kPortBits) == 1 ? 2 * port - 1 : 2 * port;
  };
  // Reading 4 outputs gives 8 records, of which 0 and 1 are the two channels of the first output.
  // Callers must step by two to find an output.
  for (std::size_t k = 0; k < count; ++k) {
    records.push_back({0, mono(levels[0][k]), 0, 0});
    records.push_back({0, mono(levels[1][k]), 0, 0});
  }
  return true;
}

bool RouterConfigDoc::ReadCrosspointsOverSerial(std::uint32_t first, std::uint32_t count,
                                                std::uint32_t mode,
                                                std::vector<CrosspointRecord>& records) {
  constexpr std::uint32_t kSerialReadTimeoutMs = 1000;
  constexpr std::uint32_t kMonitors = 1, kMono = 2;
  // Mono takes a path of its own because it needs two reads and renumbers the sources. A mode
  // above 2 is refused without a message.
  if (mode == kMono) return ReadMonoCrosspointsOverSerial(first, count, records);
  if (mode > kMonitors) return false;  // the serial link reads outputs, monitors and mono
  std::vector<std::uint16_t> inputs;
  const int status = m_serial.ReadSources(static_cast<std::uint8_t>(mode),
                                          static_cast<std::uint16_t>(first),
                                          static_cast<std::uint16_t>(count), inputs,
                                          kSerialReadTimeoutMs);
  if (!ReportCommResult(m_messages, status, true)) return false;
  // The source goes into the second word, where MonitorLinesOf looks for it; the other words are 0
  // because this read gives inputs only.
  for (std::uint16_t input : inputs) records.push_back({0, input, 0, 0});
  return true;
}

std::string RouterConfigDoc::EthernetAddressText() const {
  in_addr a{};
  // The address goes in unswapped, because both the connection's value and in_addr are taken to be
  // in network byte order.
  a.s_addr = m_enet.GetAddress();
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The serial link has no address, so the device path stands for the card.
std::string RouterConfigDoc::CardText() const {
  return m_ethernetMode ? EthernetAddressText() : m_serialDevice;
}

// Works in two stages that must keep their order: FTP puts the file into the card's folder, then
// one file command names it and has it written to the image. `step` gets 0 before the copy, 1
// before the write and kTransferSteps at the end. Each failure shows its message here, so callers
// only pass the false on.
bool RouterConfigDoc::TransferImage(const std::string& path, std::uint32_t code, FtpTarget ftp,
                                    const TransferProgress& bytes, const TransferStep& step) {
  if (!EthernetOnly()) return false;
  if (!IsImageCode(code)) {
    ReportInternalError(m_messages, m_productName,
                        "RouterConfigDoc::TransferImage -- image code " + std::to_string(code));
    return false;
  }
  BusyScope busy(*this);
  const std::string image = ImageName(code);
  // The same name goes to FTP and into the file command; if the two differed, the command would
  // name a file that was not stored.
  const std::string remoteName = FileNamePart(path);
  step(image + ": Transferring file via ftp.", 0);
  // Replaces whatever host the caller gave, so the file goes to the same card as the command
  // below. Port, user and password stay as given, and the caller's target is untouched because
  // `ftp` is a copy.
  ftp.host = EthernetAddressText();
  std::string error;
  if (!FtpPut(ftp, path, kCardImageFolder, remoteName, bytes, error)) {
    m_messages.Show(kApplicationTitle, error, MessageIcon::kExclamation);
    return false;
  }
  step(image + ": Writing to Flash", 1);
  // The connection is opened ahead of the command, so that a failure to connect gets its own
  // message instead of a flash error.
  if (!m_enet.IsOpen()) {
    CEnetConnLxepStatus status;
    bool opened = false;
    // A socket exception is copied into the status, so a throw and a plain false end in the same
    // message.
    try {
      opened = m_enet.Open(status);
    } catch (const CSocketException& e) {
      status.SetSocketFields(e);
    }
    if (!opened) {
      std::string text;
      GetStatusText(status, text);
      m_messages.Show(kApplicationTitle, "Unable to open TCP socket to card.\n" + text,
                      MessageIcon::kExclamation);
      return false;
    }
  }
  CEnetConnLxepStatus status;
  std::uint32_t result = 0;
  if (!m_enet.SendTextCommand(ImageKind(code), ImageNumber(code), 1, true, remoteName, result,
                              status, kFileCommandTimeoutMs)) {
    // A failure that brings no result code is shown as code 11, "error writing file", since 0
    // would read "success".
    m_messages.Show(kApplicationTitle,
                    "Error: " + FlashResultText(result != 0 ? result : kErrorWritingFile, status),
                    MessageIcon::kExclamation);
    return false;
  }
  step(image + ": Writing to Flash", kTransferSteps);
  return true;
}

// Writes one row's image over the current link and brings the progress of both links into one
// form: text, position and range. TransferImage reports only a position, so the fixed range
// kTransferSteps is added for it.
bool RouterConfigDoc::WriteImageRow(const FlashRowFile& row, const FtpTarget& ftp,
                                    const TransferProgress& bytes,
                                    const std::function<void(const std::string&, int, int)>& step) {
  if (m_ethernetMode) {
    const bool written = TransferImage(row.path, row.code, ftp, bytes,
                                       [&step](const std::string& text, int at) {
                                         step(text, at, kTransferSteps);
                                       });
    // Waits 500 ms after each written image, before the next transfer starts or WriteFlash closes
    // the connection.
    if (written) std::this_thread::sleep_for(kBetweenImages);
    return written;
  }
  // TransferImage makes this check itself. Here it also ensures that the code fits the single byte
  // it is cast to below, as the highest one accepted is 25.
  if (!IsImageCode(row.code)) {
    ReportInternalError(m_messages, m_productName,
                        "RouterConfigDoc::WriteImageRow -- image code " + std::to_string(row.code));
    return false;
  }
  const RecordProgress records = [&](const std::string& text, int at, int range) {
    // The step is shown first, then `bytes` gets the same position and range and answers whether
    // to go on. This lets one cancel function serve both links.
    step(text, at, range);
    return bytes(static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(range));
  };
  const SerialImageTarget target{m_serial, kCardAddress, m_messages, kApplicationTitle,
                                 kFileCommandTimeoutMs};
  // A cancel over serial shows the same text as a cancelled FTP transfer.
  switch (WriteImageOverSerial(target, row.path, static_cast<std::uint8_t>(row.code), records)) {
    case ImageOutcome::kDone: return true;
    case ImageOutcome::kCancelled:
      m_messages.Show(kApplicationTitle, kTransferCancelled, MessageIcon::kExclamation);
      return false;
    case ImageOutcome::kFailed: return false;
  }
  return false;
}

// Nothing is sent unless at least one shown row has a file and, over Ethernet, a card address is
// set. Rows are written in order, and the first failure ends the command: images already written
// stay, and neither the success message nor the reset question follows. The result is not affected
// by what becomes of the reset.
bool RouterConfigDoc::WriteFlash(const std::vector<FlashRowFile>& rows, const FtpTarget& ftp,
                                 const TransferProgress& bytes, const FlashStep& step) {
  CardHold hold(*this);  // the card written is the card reset
  const bool anyFile = std::any_of(rows.begin(), rows.end(),
                                   [](const FlashRowFile& r) { return r.shown && !r.path.empty(); });
  if (!anyFile) {
    m_messages.Show(kApplicationTitle, "Unable to write flash.\nPlease Select a File to write first.",
                    MessageIcon::kExclamation);
    return false;
  }
  const std::uint32_t address = m_enet.GetAddress();
  if (m_ethernetMode && (address == INADDR_ANY || address == CEnetConnection::kNoAddress)) {
    // Address 0 reaches this host, not a card (its images would go to the local FTP server); an
    // unset one is all ones, the broadcast address, no card either.
    m_messages.Show(kApplicationTitle, kNoCardChosen, MessageIcon::kExclamation);
    return false;
  }
  {
    // The busy time covers the writing alone and ends before the success message and the reset
    // question.
    BusyScope busy(*this);
    // `i` counts skipped rows too, so that the caller can match each step to its row in the full
    // list.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].shown || rows[i].path.empty()) continue;
      const auto rowStep = [&step, i](const std::string& text, int at, int range) {
        step(i, text, at, range);
      };
      if (!WriteImageRow(rows[i], ftp, bytes, rowStep)) return false;
    }
    // Over Ethernet the card takes up its new files; the next request connects again.
    if (m_ethernetMode) m_enet.Close();
  }
  m_messages.Show(kApplicationTitle, "Flash was successfully written!", MessageIcon::kInformation);
  // The new images run only after the card's restart.
  SoftReset("The controller must be reset after a software download.\nDo you want to reset now?", 0);
  return true;
}

}  // namespace lx::omniconfig
