/*
 * Reads the router's configuration over the serial link into shared state and writes a form's
 * settings back. The read must come first: it sets the router type, card record, protocol and
 * levels from which the write decides what to send. Both run as a chain of exchanges in which most
 * failures end the run, with earlier results kept. The caller's ConfigurationRead carries the
 * support flags from the read to later writes, which clear them when the card refuses a command.
 */
#include "OmniDiag/Core/DiagDocument.h"

namespace lx::omnidiag {

namespace {

using lx::lxsp::kSuccess;

std::array<PartitionRecord, kLevelRecords> EmptyLevels() {
  std::array<PartitionRecord, kLevelRecords> levels{};
  for (PartitionRecord& level : levels) level.level = kEmptyLevel;
  return levels;
}

}  // namespace

DiagDocument::DiagDocument(IMessageSink& sink)
    : m_sink(sink), m_port(sink), m_levels(EmptyLevels()) {}

// Stores the value before notifying, so a view called back reads the new type; an unchanged value
// notifies nobody. The callback may be unset, and calling an empty std::function would throw.
void DiagDocument::SetRouterType(std::uint8_t type) {
  if (type == m_routerType) return;
  m_routerType = type;
  if (m_viewsChanged) m_viewsChanged();
}

void DiagDocument::SetScrambleMapMode(std::uint8_t mode) {
  if (mode == m_scrambleMapMode) return;
  m_scrambleMapMode = mode;
  if (m_viewsChanged) m_viewsChanged();
}

bool DiagDocument::IsEthernetCapableCard() const {
  const int number = m_card.productNumber;
  return number == 263 || number == 353 || number == 374;
}

void DiagDocument::Fail(const std::string& text) {
  m_sink.Show(kProductName, text, MessageIcon::kExclamation);
}

bool DiagDocument::ReadConfiguration(ConfigurationRead& read) {
  read = {};
  // Emptied before any exchange, so a read that stops early leaves no levels of a previously read
  // router behind.
  m_levels = EmptyLevels();
  const bool versionsRead = m_port.ReadSoftwareVersions(read.versions) == kSuccess;
  if (!versionsRead) Fail("Unable to read the software versions.");
  // The card record has to be in place before IsEthernetCapableCard is asked further down.
  m_port.ReadCardInfo(m_card);
  std::uint8_t routerType = kNoRouterType;
  bool identified = false;
  if (versionsRead) {
    std::uint8_t makerCheck = 0, reported = 0;
    // Asked only once the versions were read; otherwise identified stays false and the read ends
    // after the type has been set to 255.
    identified = m_port.ReadProductId(makerCheck, reported) == kSuccess;
    if (!identified) {
      Fail("Unable to read the product Id.");
    } else if (makerCheck != kOwnRouterMarker) {
      Fail("Not an ORZ router. Unable to read the configuration of this router.");
    } else {
      // Only here does the type become a real one. With another maker's marker it stays 255 while
      // identified is true, so the remaining settings are still read, but WriteConfiguration
      // refuses.
      routerType = reported;
    }
  }
  SetRouterType(routerType);
  if (!identified) return false;

  if (m_port.ReadSerialParameters(read.serial) != kSuccess) {
    // 255 replaces the protocol of an earlier read, which PartitionsToWrite and SerialToWrite
    // would otherwise go on using.
    m_protocol = 255;
    Fail("Unable to read the Serial Communication Parameters.");
    return false;
  }
  m_protocol = read.serial.protocol;
  if (IsEthernetCapableCard()) ReadEthernetAndExpansion(read);
  if (m_port.ReadCardAddress(read.cardAddress) != kSuccess) {
    Fail("Unable to read the Card Address.");
    return false;
  }
  Partitions partitions;
  if (m_port.ReadPartitions(partitions) != kSuccess) {
    Fail("Unable to read the Partition Parameters.");
    return false;
  }
  // Bounded by both sizes: with two records received, levels 2 and 3 stay empty; records past the
  // fourth are ignored.
  for (std::size_t i = 0; i < kLevelRecords && i < partitions.records.size(); ++i) {
    m_levels[i] = partitions.records[i];
  }
  read.startupMode = partitions.flag1;
  SetScrambleMapMode(partitions.flag2);
  return true;
}

// Failures here are shown but do not stop the configuration read. Only the error codes taken as
// "command not supported" clear a support flag; after another error, such as a lost reply, the
// flag stays set and a later write still tries.
void DiagDocument::ReadEthernetAndExpansion(ConfigurationRead& read) {
  const int ethernet = m_port.ReadEthernet(read.ethernet);
  if (ethernet == lx::lxsp::kErrorInvalidData || ethernet == lx::lxsp::kErrorCountError) {
    Fail("Unable to upload the Ethernet Communication Parameters.\nCommand not supported");
    read.ethernetSupported = false;
  } else if (ethernet != kSuccess) {
    Fail("Unable to read the Ethernet Communication Parameters.");
  }
  const int expansion = m_port.ReadExpansion(read.expansion);
  if (expansion == lx::lxsp::kErrorCountError ||
      expansion == lx::lxsp::kErrorCommandNotSupported) {
    Fail("Unable to upload the Expansion Parameters.\nCommand not supported.");
    read.expansionSupported = false;
  } else if (expansion != kSuccess) {
    Fail("Unable to read the Expansion Parameters.");
  }
}

namespace {

bool IsUsableAddress(const std::array<std::uint8_t, 4>& address) {
  const auto all = [&](std::uint8_t v) {
    return address[0] == v && address[1] == v && address[2] == v && address[3] == v;
  };
  return !all(0) && !all(255);
}

}  // namespace

// Both refusals come before the first exchange, so a bad form leaves the router untouched. After
// that, each part of state is updated only once its write succeeded, so it mirrors what the card
// accepted even when a later step fails.
bool DiagDocument::WriteConfiguration(const ConfigurationForm& form, ConfigurationRead& state) {
  if (!IsValid()) {
    Fail("Unable to write. Router configuration is not Valid.");
    return false;
  }
  const bool ethernetWrite = IsEthernetCapableCard() && state.ethernetSupported;
  if (ethernetWrite && !IsUsableAddress(form.address)) {
    Fail("Unable to write IP data. IP address is invalid.");
    return false;
  }
  SetScrambleMapMode(form.scrambleMapMode);
  if (m_port.WritePartitions(PartitionsToWrite(form)) != kSuccess) return false;
  if (m_port.WriteCardAddress(form.cardAddress) != kSuccess) return false;
  state.cardAddress = form.cardAddress;
  const SerialParameters serial = SerialToWrite(form, state.serial);
  if (m_port.WriteSerialParameters(serial) != kSuccess) return false;
  state.serial = serial;
  return !IsEthernetCapableCard() || WriteEthernetAndExpansion(form, state);
}

// Works on a copy of the document's levels, so the adjustments below reach the router but not
// m_levels.
Partitions DiagDocument::PartitionsToWrite(const ConfigurationForm& form) const {
  Partitions partitions{form.startupMode, form.scrambleMapMode, {m_levels.begin(), m_levels.end()}};
  if (IsSmallMatrix(m_routerType)) {
    for (PartitionRecord& level : partitions.records) level.defaultInput = kTriStateSource;
  }
  if (m_protocol == 10) {  // one level over the whole frame
    const RouterSize size = RouterSizeOf(m_routerType);
    // Index 0 exists because all kLevelRecords levels were copied above. Ranges are 1-based and
    // inclusive: a size of 128 inputs gives 1 to 128. The default input is left as it stands,
    // tri-state on a small matrix.
    PartitionRecord& first = partitions.records[0];
    first.level = 0;
    first.inputStart = 1;
    first.inputEnd = static_cast<std::uint16_t>(size.inputs);
    first.outputStart = 1;
    first.outputEnd = static_cast<std::uint16_t>(size.outputs);
    first.controllerInput = first.controllerOutput = 0;
    for (std::size_t i = 1; i < partitions.records.size(); ++i) {
      partitions.records[i].level = kEmptyLevel;
    }
  }
  return partitions;
}

SerialParameters DiagDocument::SerialToWrite(const ConfigurationForm& form,
                                             const SerialParameters& read) const {
  const ProtocolCapabilities row = CapabilitiesFor(m_protocol);
  // Starting from the parameters read keeps every field the form does not set.
  SerialParameters serial = read;
  serial.replyMode = form.replyMode;
  serial.rearMode = HasFixedRearMode(m_routerType) ? 1 : form.rearMode;
  serial.baudIndex = row.baudShown ? form.baudIndex : static_cast<std::uint8_t>(row.defaultBaudIndex);
  // The flag is stored inverted, and a port the protocol does not show counts as enabled. The
  // second port is the opposite: not shown means off.
  serial.mainPortDisabled = !(row.port1Shown ? form.port1Enabled : true);
  serial.auxPortEnabled = row.port2Shown && form.port2Enabled;
  return serial;
}

bool DiagDocument::WriteEthernetAndExpansion(const ConfigurationForm& form,
                                             ConfigurationRead& state) {
  if (state.ethernetSupported) {
    const EthernetRecord record{0, form.ethernetEnabled, form.address, form.mask};
    const int result = m_port.WriteEthernet(std::span(&record, 1));
    if (result == lx::lxsp::kErrorInvalidData) {
      Fail("Unable to write Ethernet address information.\n"
           "Ethernet configuration command is not supported.");
      // The flag is cleared, yet this call still returns false before the expansion part. The next
      // write skips Ethernet, address check included, and goes on to the expansion settings.
      state.ethernetSupported = false;
    }
    if (result != kSuccess) return false;
    state.ethernet = {record};
  }
  if (state.expansionSupported) {
    // Master is tested first, so it wins if both are set: 0 for master, 1 for slave, 255 for
    // neither.
    const Expansion expansion{static_cast<std::uint8_t>(form.master ? 0 : form.slave ? 1 : 255),
                              form.expansionIndex};
    const int result = m_port.WriteExpansion(expansion);
    if (result == lx::lxsp::kErrorCommandNotSupported) {
      Fail("Unable to write Expansion information.\nExpansion command is not supported.");
      state.expansionSupported = false;
    }
    if (result != kSuccess) return false;
    state.expansion = expansion;
  }
  return true;
}

void DiagDocument::AskAndReset(const std::string& question) {
  if (m_sink.Ask(kProductName, question)) m_port.ResetController();
}

}  // namespace lx::omnidiag
