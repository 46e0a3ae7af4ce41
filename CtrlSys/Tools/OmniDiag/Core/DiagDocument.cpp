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
  m_levels = EmptyLevels();
  const bool versionsRead = m_port.ReadSoftwareVersions(read.versions) == kSuccess;
  if (!versionsRead) Fail("Unable to read the software versions.");
  m_port.ReadCardInfo(m_card);
  std::uint8_t routerType = kNoRouterType;
  bool identified = false;
  if (versionsRead) {
    std::uint8_t makerCheck = 0, reported = 0;
    identified = m_port.ReadProductId(makerCheck, reported) == kSuccess;
    if (!identified) {
      Fail("Unable to read the product Id.");
    } else if (makerCheck != kOwnRouterMarker) {
      Fail("Not an ORZ router. Unable to read the configuration of this router.");
    } else {
      routerType = reported;
    }
  }
  SetRouterType(routerType);
  if (!identified) return false;

  if (m_port.ReadSerialParameters(read.serial) != kSuccess) {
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
  for (std::size_t i = 0; i < kLevelRecords && i < partitions.records.size(); ++i) {
    m_levels[i] = partitions.records[i];
  }
  read.startupMode = partitions.flag1;
  SetScrambleMapMode(partitions.flag2);
  return true;
}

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

}  // namespace lx::omnidiag
