// The one document of the router configuration tool: it owns the Ethernet (LXEP) connection
// to the router control card and runs the commands the views call. Each command talks to the
// card with a time-out per request, keeps what it read, and shows its own failure through the
// message sink before it returns, so that the views only test the boolean. While a command
// runs, the busy indicator is on (the program disables its main window and shows the wait
// cursor). Qt-free: tests drive it headless against the router emulator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OmniConfig/Core/BulkReads.h"
#include "OmniConfig/Core/CardSerialLink.h"
#include "OmniConfig/Core/CommResults.h"
#include "OmniConfig/Core/GatewayList.h"
#include "OmniConfig/Core/ImageTransfer.h"
#include "OmniConfig/Core/SerialImageTransfer.h"
#include "Utilities/Core/VersionListEntry.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace lx::omniconfig {

// Turned on while a command talks to the card and off after it. CommandEnded follows once the
// outermost command has ended with its boxes and the reset it ends in: a card chosen meanwhile
// may be taken from then on.
class IBusyIndicator {
 public:
  virtual ~IBusyIndicator() = default;
  virtual void SetBusy(bool busy) = 0;
  virtual void CommandEnded() {}
};

inline constexpr std::uint32_t kNoProductId = 255;
inline constexpr std::uint32_t kUnknownFrameId = 255;
inline constexpr std::uint32_t kDefaultCommandTimeoutMs = 500;
inline constexpr std::uint16_t kLxepRouterPort = 5194;
inline constexpr std::size_t kMaxPairsPerTakeRequest = 1020;

// Take kinds of the take list.
enum TakeKind : std::uint32_t {
  kXyTake = 0,
  kMachineControlTake = 5,
  kMachineControlBroadcast = 6,
  kDataXyTake = 13,
  kStereoChop = 7,
  kMonoChop = 8,
  kMonoTake = 9,
  kOutputFollowTake = 12
};

// A chop: the output switches between two inputs every `interval` frames. The channels are
// those of a mono chop over the serial link.
struct ChopRecord {
  std::uint32_t input1 = 0, input2 = 0, output = 0, interval = 0;
  std::uint32_t channel1 = 0, channel2 = 0, outputChannel = 0;
};

using TakePair = std::pair<std::uint32_t, std::uint32_t>;  // input, output

// A step of an image transfer as the flash view shows it: the text and the position in 0..3.
using TransferStep = std::function<void(const std::string& text, int position)>;
inline constexpr int kTransferSteps = 3;

// One row of the flash download: the image, the file chosen for it, whether it takes part.
struct FlashRowFile {
  std::uint32_t code = 0;
  std::string path;
  bool shown = false;
};
// A step of the row being written: the text and the position within 0 .. range (kTransferSteps
// over Ethernet, the file's records over the serial link).
using FlashStep =
    std::function<void(std::size_t row, const std::string& text, int position, int range)>;

// Expansion: mode (0 main expanded, 1 slave expanded, 2 main standalone), expansion index,
// local input start and end, local output start and end, pre-switch flag.
using ExpansionSettings = std::array<std::uint32_t, 7>;
inline constexpr std::uint32_t kMainExpanded = 0, kMainStandalone = 2;

// A reference and the switch point code the card uses for it.
struct SwitchPoint {
  std::uint32_t reference = 0;
  std::uint32_t code = 0;
  bool operator==(const SwitchPoint&) const = default;
};
inline constexpr std::size_t kSwitchPoints = 3;  // entries 1 and 2 are the card's references

struct NetworkSettings {
  std::uint32_t reserved = 0;
  std::uint32_t enabled = 0;
  std::array<std::uint8_t, 4> address{};
  std::array<std::uint8_t, 4> mask{};
  bool operator==(const NetworkSettings&) const = default;
};

// The serial control ports (Control 1 and 2) and the rear diagnostic port.
inline constexpr std::uint32_t kUnknownProtocol = 255;
struct SerialPortSettings {
  std::uint32_t control12Baud = 0;  // baud index of Control 1 and 2
  std::uint32_t control2Baud = 0;
  std::uint32_t rearBaud = 0;
  bool control1Enabled = false;
  bool control2Enabled = false;
  std::uint32_t control1Reply = 0;
  std::uint32_t control2Reply = 0;
  std::uint32_t rearPortType = 0;
  std::uint32_t control1Protocol = kUnknownProtocol;
  bool operator==(const SerialPortSettings&) const = default;
};

// One level (partition) of the card. A level of 255 is unused.
inline constexpr std::uint32_t kUnusedLevel = 255;
inline constexpr std::size_t kMaxLevels = 8;
struct RouterPartition {
  std::uint32_t level = kUnusedLevel;
  std::uint32_t physicalInputStart = 0, physicalInputEnd = 0, controllerInputStart = 0;
  std::uint32_t reserved = 1;
  std::uint32_t physicalOutputStart = 0, physicalOutputEnd = 0, controllerOutputStart = 0;
  std::uint32_t signalType = 0;
  bool operator==(const RouterPartition&) const = default;
};

// How long a board command may take: 500 ms for codes 0, 3 and 4, 210 s for 1, 300 s for 2
// with argument 254 (90 s with another), 300 s for any other code.
std::uint32_t BoardCommandTimeoutMs(std::uint32_t code, std::uint32_t argument);

// The state of one serial EEPROM of the card as it writes its configuration: EE number, size,
// bytes written, status (0 completed, 1 device error, 2 checksum error, 3 writing), error
// value, address of the first error and the EE and RAM values there.
using SerialEEStatusRecord = std::array<std::uint32_t, 8>;
enum SerialEEUpdateResult { kSerialEEDone = 0, kSerialEENotApplicable = 1, kSerialEEFailed = 2 };
inline constexpr std::uint32_t kSerialEELimitMs = 20000, kSerialEEPeriodMs = 250;
// The question after a configuration the card keeps only once it has restarted.
inline constexpr const char* kResetQuestion =
    "The controller must be reset for the modified configuration to take effect.\n"
    "Do you want to reset now?";
inline constexpr std::uint32_t kRouterTypeSettleMs = 12000;
inline constexpr std::uint32_t kSerialEEChangesOnly = 0, kSerialEEWriteAll = 1;
// Follows a serial EEPROM update: the report so far; false stops following.
using SerialEEProgress = std::function<bool(const std::string& report)>;

// One log mode of the card: the log category (0 Ethernet, 11 serial communication, 17 system),
// its instance and its logging level.
struct LogModeRecord {
  std::uint32_t category = 0, index = 0, level = 0;
  bool operator==(const LogModeRecord&) const = default;
};

struct CardIdentity {
  std::uint32_t productId = kNoProductId;
  std::uint32_t frameId = kUnknownFrameId;
  std::uint32_t controlCardType = 0;
  std::uint32_t cardWord2 = 0;
};

struct SystemStatus;

// Whether the reference options (NTSC/PAL) apply: over Ethernet only, on a main card of type
// 529 or 666 (or 374 with card word 2 = 1) in a frame of the models that have them.
bool ReferenceOptionsApply(const CardIdentity& card, bool ethernet, bool main);

// The operator's preferences the document keeps for the run (the options sheet).
struct DocumentOptions {
  bool autoRefreshOnNodeChange = true;  // a card chosen in the card tree is read at once
  std::uint32_t commandTimeoutMs = kDefaultCommandTimeoutMs;
  bool diagnosticScreen = false;
  std::uint32_t serialEEUpdateMode = kSerialEEChangesOnly;  // 0 the changes, 1 all
  bool showAdvancedEthernet = false;  // the router's name and gateway shown and written
};

class RouterConfigDoc {
 public:
  RouterConfigDoc(IMessageSink& messages, IBusyIndicator& busy, std::string productName);

  // The card's address (network order) and port; a different address closes the connection,
  // which reconnects on the next request. A command keeps the card it started with: while one
  // runs (its progress lets the window's events in), the address, the serial line and the
  // mode stay as they are, and this answers false.
  bool SetEthernetAddress(std::uint32_t address, std::uint16_t port = kLxepRouterPort);
  bool CommandRunning() const { return m_holdDepth > 0; }

  // Keeps the document on its card while it lives: a command, the boxes that tell its outcome
  // and the reset it ends in are one unit on one card, so a card chosen meanwhile waits until
  // the reset has been sent or declined. Every command holds the card while it talks to it;
  // whoever runs several as one (a write, its commit and its reset) holds it over them all.
  class CardHold {
   public:
    explicit CardHold(RouterConfigDoc& doc) : m_doc(doc) { ++m_doc.m_holdDepth; }
    ~CardHold() {
      if (--m_doc.m_holdDepth == 0) m_doc.m_busy.CommandEnded();
    }
    CardHold(const CardHold&) = delete;
    CardHold& operator=(const CardHold&) = delete;

   private:
    RouterConfigDoc& m_doc;
  };
  std::uint32_t EthernetAddress() const { return m_enet.GetAddress(); }
  std::uint16_t EthernetPort() const { return m_enet.GetPort(); }

  IMessageSink& Messages() { return m_messages; }
  // The time-out the views give the crosspoint commands.
  std::uint32_t CommandTimeoutMs() const { return m_options.commandTimeoutMs; }
  DocumentOptions& Options() { return m_options; }

  // The serial link: the device of a COM port or a pseudo-terminal. Opening it does not
  // change the mode; false while a command runs.
  bool OpenSerial(const std::string& devicePath, std::uint32_t baud);
  bool IsSerialOpen() const { return m_serial.IsOpen(); }
  void CloseSerial() { m_serial.Close(); }
  // The two links themselves, for their traffic logs and for views that read them directly.
  CEnetConnLxepRtr& EthernetConnection() { return m_enet; }
  CardSerialLink& SerialConnection() { return m_serial; }
  // Ethernet or serial: the link the commands use. Switching closes the serial port when
  // leaving serial mode; nothing changes while a command runs.
  void SetEthernetMode(bool ethernet);
  bool IsEthernetMode() const { return m_ethernetMode; }

  std::uint32_t ProductId() const { return m_identity.productId; }
  const CardIdentity& Identity() const { return m_identity; }

  // The product id: the values query (parameter 0) over Ethernet; over the serial link the
  // product-id request, whose marker must name an own product. A failure leaves product id
  // 255 and shows "Unable to read the product Id." (or the foreign-product text) when
  // `showErrors` is set.
  bool ReadProductId(bool showErrors);
  // Product id, frame id and control card type (values query, parameter 2); over the serial
  // link the card-type request, the product id, then the frame id (configuration parameter 2;
  // unknown when the card does not tell). A failure forgets the card (ResetRouterData).
  bool ReadControlCardType();
  // The card's software components; over the serial link the version records (the long
  // form, or the short one of older cards) and the modules that have none.
  bool ReadVersions(std::vector<CVersionListEntry>& entries);

  // The take list in requests of at most 1020 pairs, until a request fails or a reply's
  // overall status is not 0. True when every request sent was answered; `overall` and
  // `results` say what the card did.
  bool SendTakeList(std::uint32_t kind, const std::vector<TakePair>& pairs,
                    CEnetConnLxepStatus& status, std::uint32_t& overall,
                    std::vector<std::uint32_t>& results, std::uint32_t timeoutMs);
  // Sends the takes and shows why the card refused one (its status name).
  bool ExecuteTakes(std::uint32_t kind, const std::vector<TakePair>& pairs,
                    std::uint32_t timeoutMs);
  // Writes the image file at `path` into image `code`: FTP into the card's "RAM0:" (the
  // card's address as host; `ftp` gives port and login), then the file command (Ethernet
  // only).
  bool TransferImage(const std::string& path, std::uint32_t code, FtpTarget ftp,
                     const TransferProgress& bytes, const TransferStep& step);
  // Writes the file of every shown row that has one, in row order, until one fails; the
  // success is shown ("Flash was successfully written!") and, when an image was written, the
  // reset that starts it is offered (SoftReset). Over Ethernet each row is TransferImage and
  // rows are 500 ms apart, for the card to take up its next file; over the serial link the
  // tool sends the file's S-records itself (WriteImageOverSerial), `bytes` then counting
  // records.
  bool WriteFlash(const std::vector<FlashRowFile>& rows, const FtpTarget& ftp,
                  const TransferProgress& bytes, const FlashStep& step);
  // The card's address in dotted form.
  std::string EthernetAddressText() const;
  // The card the commands talk to, as the operator names it: its address over Ethernet, the
  // serial line's device otherwise.
  std::string CardText() const;

  // Entries of the card's switch-point table (Ethernet only). A write fails, and shows it, when
  // the card refused an entry or the request.
  bool ReadSwitchPointTable(std::uint32_t count, std::uint32_t first,
                            std::vector<SwitchPointEntry>& entries);
  bool WriteSwitchPointTable(std::uint32_t first, const std::vector<SwitchPointEntry>& entries);

  // A stereo or mono chop (another kind is refused unsent and unshown). A chop the card
  // refuses fails and shows its status name. Over the serial link the interval goes doubled
  // (half frames) and a mono chop carries the channels.
  bool SendChop(std::uint32_t kind, const ChopRecord& chop, std::uint32_t timeoutMs);

  // Appends `count` crosspoint records from output `first` on; `mode` is the card's selector.
  // Over the serial link mode 2 (mono) gives two records per output, channel 1 then 2, with
  // the inputs as mono numbers.
  bool ReadCrosspoints(std::uint32_t first, std::uint32_t count, std::uint32_t mode,
                       std::vector<CrosspointRecord>& records, std::uint32_t timeoutMs);
  // The same with the output each one follows (Ethernet only; false without a message on the
  // serial link).
  bool ReadCrosspointsWithFollow(std::uint32_t first, std::uint32_t count, std::uint32_t selector,
                                 std::vector<CrosspointRecordExt>& records,
                                 std::uint32_t timeoutMs);

 // The card's settings, kept as last read or written. Reads do not show their failure;
  // writes do, unless said otherwise.
  // Expansion; on success the main and standalone flags follow the mode.
  bool ReadExpansion(ExpansionSettings& settings);
  bool WriteExpansion(const ExpansionSettings& settings);
  bool IsMain() const { return m_main; }
  bool IsStandalone() const { return m_standalone; }
  // Dual reference on or off; a failed read clears the read flag.
  bool ReadDualReference();
  bool WriteDualReference();
  bool DualReferenceOn() const { return m_dualReferenceOn; }
  void SetDualReferenceOn(bool on) { m_dualReferenceOn = on; }
  bool DualReferenceRead() const { return m_dualReferenceRead; }
  // Cleared when the card answers the serial dual reference setting with "not supported" (or
  // a count error): the views then hide it. A failure other than that is shown.
  bool DualReferenceSupported() const { return m_dualReferenceSupported; }
  // The switch points of references 1 and 2 (Ethernet only). A read goes on after a failed
  // entry and answers that of the last; a code above 3 ends it with false. Without dual
  // reference both references are written with the code of reference 1.
  bool ReadSwitchPoints();
  bool WriteSwitchPoints();
  const SwitchPoint& SwitchPointAt(std::size_t i) const { return m_switchPoints.at(i); }
  void SetSwitchPointCode(std::size_t i, std::uint32_t code) { m_switchPoints.at(i).code = code; }
  // A copy of the switch points to undo edits with.
  void SaveSwitchPoints() { m_switchPointsBackup = m_switchPoints; }
  void RestoreSwitchPoints() { m_switchPoints = m_switchPointsBackup; }
  // The control card's bus type (Ethernet only).
  bool ReadBusType(std::uint32_t& value);
  bool WriteBusType(std::uint32_t value);
  // The card's address and mask (Ethernet only); one record is read, the first is written.
  // Neither shows its failure.
  bool ReadIpSettings(std::vector<NetworkSettings>& settings);
  bool WriteIpSettings(const std::vector<NetworkSettings>& settings);
  // Whether the card read has the address parameter, and with it the router's name and the
  // gateway list (the "new" Ethernet parameters), rather than only its Ethernet settings table;
  // only then are the advanced Ethernet settings offered.
  bool NewEthernetParameters() const { return m_newEthernetParameters; }
  void SetNewEthernetParameters(bool has) { m_newEthernetParameters = has; }
  // The router's name (Ethernet only). A read does not show its failure; a name of more than
  // 256 characters is refused without sending.
  bool ReadRouterName(std::u16string& name);
  bool WriteRouterName(const std::u16string& name, std::uint32_t timeoutMs);
  // The serial and rear diagnostic port settings (Ethernet only), all in one request each way.
  // A failure leaves the protocol of Control 1 unknown.
  bool ReadRearPortSettings();
  bool WriteRearPortSettings();
  const SerialPortSettings& PortSettings() const { return m_ports; }
  void SetPortSettings(const SerialPortSettings& ports) { m_ports = ports; }
  // Controller state 0 to 3 over either link; any other is refused without sending.
  bool SetControllerState(std::uint32_t state);

  // The card's gateway list (Ethernet only); neither shows its failure.
  bool ReadGateway(std::vector<GatewaySettings>& gateways, std::uint32_t timeoutMs);
  bool WriteGateway(const std::vector<GatewaySettings>& gateways, std::uint32_t timeoutMs);
  // The take delay and the modes of machine-control ports 1 to `portCount` (the router model's
  // count; Ethernet only). A reply without exactly `portCount` modes fails.
  bool ReadMachineControlPorts(std::uint32_t portCount, std::uint32_t& takeDelay,
                               std::vector<std::uint32_t>& modes);
  // Writes the take delay, then the modes of ports 1 to n, then has the card commit them
  // (serial EEPROM update): 0 written and committed, 1 written with no update needed, 2
  // failed (shown). Ethernet only.
  int WriteMachineControlPorts(std::uint32_t takeDelay, const std::vector<std::uint32_t>& modes);
  // The audio tables of the router model 100 (Ethernet only), `count` entries from `first` on:
  // the gains and polarity of mono inputs, the mono mix of outputs; one gain and polarity to
  // every input of a range, one mono mix to every output. Failures are shown.
  bool ReadAudioInputs(std::uint32_t first, std::uint32_t count, std::vector<std::uint32_t>& gains,
                       std::vector<bool>& inverted);
  bool ReadAudioOutputs(std::uint32_t first, std::uint32_t count, std::vector<bool>& mixOn);
  bool WriteAudioInputs(std::uint32_t first, std::uint32_t count, std::uint32_t gain,
                        bool inverted);
  bool WriteAudioOutputs(std::uint32_t first, std::uint32_t count, bool mixOn);
  // New address and mask for the card, once the operator has agreed: written, then read back;
  // a card that reports other settings than those written fails and says what it kept.
  // Nothing is sent when the operator declines, which is no failure. A card without the
  // address parameter (and the serial link) takes them as its Ethernet settings table, read
  // back the same way.
  enum class IpChange { kFailed, kDeclined, kChanged };
  IpChange ChangeIpSettings(const NetworkSettings& settings);
  // The card's address on its serial bus (0 to 255; the serial link only, failures shown; a
  // larger one is refused unsent).
  bool ReadCardAddress(std::uint32_t& address);
  bool WriteCardAddress(std::uint32_t address);
  // The router model (product id) a card of type 353 drives, written over the serial link; the
  // card then takes `settleMs` to set itself up for it, after which "Write successful." is
  // shown and the reset question asked. Over Ethernet, or for an id above 255, nothing is
  // sent; a failure shows "Problem occured while writing.".
  bool SetRouterType(std::uint32_t productId, std::uint32_t settleMs = kRouterTypeSettleMs);
  // A board command, after the operator has said yes to `question` (none: no question); a
  // "no" ends it with true and sends nothing. Over the serial link argument 254 ("all") is
  // not sent, the card takes it from the command's form. With `askForReset`, a command the
  // card took is followed by the soft reset, once the operator agrees to it.
  bool ExecuteBoardCommand(const std::string& question, std::uint32_t code,
                           std::uint32_t argument, bool askForReset = false);
  // Restarts the card once the operator has said yes to `question`: over Ethernet the reset
  // with `argument`, after which the connection is closed whatever the answer (the card is
  // restarting; the next request reconnects); over the serial link only argument 0 can be
  // sent. True when the card took the reset; a "no" sends nothing and answers false.
  bool SoftReset(const std::string& question, std::uint32_t argument);
  // The card's log modes (Ethernet only): every record of the log-mode group, each of which
  // must carry an index and a level. A failure, and the serial link, show "Unable to read the
  // Log Modes from the board." (with the link's own text first) when `showErrors` is set.
  bool ReadLogModes(std::vector<LogModeRecord>& records, bool showErrors);
  // Writes the records back; the card must take every one. "Unable to write the Log Modes to
  // the board." as for the read.
  bool WriteLogModes(const std::vector<LogModeRecord>& records, bool showErrors);
  // The card's Ethernet settings table over either link: a word the card reports (its port
  // index on the serial link), the enabled state, address and mask per entry. Failures are
  // shown. The table is what older cards offer in place of the address parameter.
  bool ReadEthernetParams(std::vector<NetworkSettings>& settings, std::uint32_t timeoutMs);
  bool WriteEthernetParams(const std::vector<NetworkSettings>& settings,
                           std::uint32_t timeoutMs);
  // The serial EEPROMs' states (Ethernet only; one EEPROM on control card type 666, two on
  // others); false without a message on the serial link, a failed read shows its status.
  bool ReadSerialEEStatus(std::vector<SerialEEStatusRecord>& records);
  // Has the card commit its configuration to its serial EEPROMs (`mode`: 0 the changes, 1
  // all) and follows each EEPROM until it completes, fails or is still writing after
  // `limitMs` (polled every `periodMs`). Not applicable on the serial link or when the card
  // does not know the request; the outcome is shown and its report kept.
  // With `follow`, the report so far is handed to it each time it grows and before each wait
  // (the live status window); it answers false to stop following, which ends the update as
  // failed. The outcome is then in the report, not in a message.
  SerialEEUpdateResult UpdateSerialEE(std::uint32_t mode, std::uint32_t limitMs,
                                      std::uint32_t periodMs,
                                      const SerialEEProgress& follow = {});
  // The update as the operator chose it for every write of the configuration: the mode (0 the
  // changes, 1 all) and whether the live status window follows it (off at the start).
  std::uint32_t SerialEEUpdateMode() const { return m_options.serialEEUpdateMode; }
  void SetSerialEEUpdateMode(std::uint32_t mode) { m_options.serialEEUpdateMode = mode; }
  bool ShowSerialEEWindow() const { return m_options.diagnosticScreen; }
  void SetShowSerialEEWindow(bool show) { m_options.diagnosticScreen = show; }
  // What ends a write of the card's configuration: once the card has committed it, the
  // question whether to reset the card now; over the serial link, which has no commit step,
  // the card is given time to store it (3 s, 5 s under serial control protocol 10), then
  // "Write successful." and the same question. Nothing after a failed update.
  void EndConfigurationWrite(SerialEEUpdateResult update);
  const std::string& LastSerialEEStatus() const { return m_lastSerialEEStatus; }
  // The frame's health: over Ethernet the status query of the card identity, within 2000 ms,
  // whose identity becomes the document's; over the serial line the status request, the frame
  // id and the fans. A failure is shown.
  bool ReadSystemStatus(SystemStatus& status);
  // One of the card's two text logs (1 the startup log, 2 the running log; Ethernet only),
  // within `timeoutMs` a part. A log whose last part is followed by silence is kept as read.
  // A failure is not shown.
  bool ReadLog(std::uint32_t log, std::string& text, std::uint32_t timeoutMs);
  // The menu's "All Locks and Protects" and "Logs": clear every lock and protect of the
  // router, or the card's startup and console logs.
  bool ClearLocksAndProtects();
  bool ClearLogs();

  // What the document knows of the card back to its state before any read: levels unused,
  // no identity, the main, standalone and dual reference flags off. A failed read of the
  // card's identity ends with it.
  void ResetRouterData();
  // The card's levels (Ethernet only): as many as the card reports, at most 8, the others
  // unused. Levels of signal types 7 and 10 count their ports in pairs on the card and are
  // kept here in single ports (inputs 1 to 64 on the card are 1 to 32 here).
  bool ReadPartitions();
  // Writes the first min(`modelLevels`, 8) levels, the used ones in the card's numbering again;
  // a used level whose physical input or output start is 0 is refused with a message and
  // nothing is sent.
  bool WritePartitions(std::uint32_t modelLevels);
  RouterPartition& PartitionAt(std::size_t i) { return m_partitions.at(i); }
  // Whether one of the first min(`modelLevels`, 8) levels is a used level of `signalType`.
  bool HasLevelOfType(std::uint32_t signalType, std::uint32_t modelLevels) const;
  // The card's levels as last read; `LevelCount` levels were reported.
  const std::array<RouterPartition, kMaxLevels>& Partitions() const { return m_partitions; }
  std::uint32_t LevelCount() const { return m_levelCount; }
  // Whether the NTSC/PAL reference options (the switch points of references 1 and 2) were
  // read from a card that has them; the switch point setup view shows them only then.
  bool ReferenceOptionsValid() const { return m_referenceOptionsValid; }
  void SetReferenceOptionsValid(bool valid) { m_referenceOptionsValid = valid; }
  // ReferenceOptionsApply for the card as last read.
  bool HasReferenceOptions() const {
    return ReferenceOptionsApply(m_identity, m_ethernetMode, m_main);
  }

 private:
  class BusyScope {
   public:
    explicit BusyScope(RouterConfigDoc& doc) : m_hold(doc), m_doc(doc) {
      if (m_doc.m_busyDepth++ == 0) m_doc.m_busy.SetBusy(true);
    }
    ~BusyScope() {
      if (--m_doc.m_busyDepth == 0) m_doc.m_busy.SetBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    CardHold m_hold;  // made first, ends last: the card is free once the indicator is off
    RouterConfigDoc& m_doc;
  };

  bool Failed(const CEnetConnLxepStatus& status);  // shows the status, answers false
  bool ReadProductIdOverSerial(bool showErrors);
  bool ReadControlCardTypeOverEthernet();
  bool ReadControlCardTypeOverSerial();
  bool ReadSystemStatusOverSerial(SystemStatus& status);
  void ReadFrameIdOverSerial();
  bool ReadDualReferenceOverSerial();
  bool WriteDualReferenceOverSerial(std::uint8_t value);
  // True in Ethernet mode; otherwise shows that the serial link cannot do it.
  bool EthernetOnly();
  bool WriteImageRow(const FlashRowFile& row, const FtpTarget& ftp, const TransferProgress& bytes,
                     const std::function<void(const std::string&, int, int)>& step);
  bool SendBoardCommand(std::uint32_t code, std::uint32_t argument);
  bool ExecuteTakesOverSerial(std::uint32_t kind, const std::vector<TakePair>& pairs);
  bool SendChopOverSerial(std::uint32_t kind, const ChopRecord& chop);
  bool ReadMonoCrosspointsOverSerial(std::uint32_t first, std::uint32_t count,
                                     std::vector<CrosspointRecord>& records);
  bool ReadCrosspointsOverSerial(std::uint32_t first, std::uint32_t count, std::uint32_t mode,
                                 std::vector<CrosspointRecord>& records);
  void ShowOwn(const std::string& text);
  // Shows a table write the card refused (`what`: "the audio table"); true when it took all.
  bool TableWritten(std::uint32_t overall, const std::vector<std::uint32_t>& refused,
                    const std::string& what);

  IMessageSink& m_messages;
  IBusyIndicator& m_busy;
  std::string m_productName;
  CEnetConnLxepRtr m_enet;
  CardSerialLink m_serial;
  std::string m_serialDevice;  // the device m_serial was last opened on
  bool m_ethernetMode = true;
  CardIdentity m_identity;
  int m_busyDepth = 0;
  int m_holdDepth = 0;
  bool m_main = false, m_standalone = false;
  bool m_dualReferenceOn = false, m_dualReferenceRead = false, m_dualReferenceSupported = true;
  std::array<SwitchPoint, kSwitchPoints> m_switchPoints{{{0, 0}, {1, 0}, {2, 0}}};
  std::array<SwitchPoint, kSwitchPoints> m_switchPointsBackup = m_switchPoints;
  SerialPortSettings m_ports;
  std::array<RouterPartition, kMaxLevels> m_partitions{};
  std::uint32_t m_levelCount = 4;
  std::string m_lastSerialEEStatus;
  DocumentOptions m_options;
  bool m_referenceOptionsValid = false;
  bool m_newEthernetParameters = false;
};

}  // namespace lx::omniconfig
