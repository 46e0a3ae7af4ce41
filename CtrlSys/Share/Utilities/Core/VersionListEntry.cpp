/*
 * Holds one version item and renders or compares it. ToText builds its line from GetKindName and
 * GetVersionText, and Compare works on the four version numbers alone, leaving kind, name and
 * revision text aside. Attached display names are reached through a plain pointer, so their map
 * must outlive the entry and its copies.
 */
#include "Utilities/Core/VersionListEntry.h"

#include <iterator>
#include <tuple>

namespace {
// Indexed by Kind; keep both in the same order.
constexpr const char* kKindTexts[] = {"BOOT", "APP", "PLD", "CPLD", "MATRIX", "PROTOCOL", "TEMP", "OS", "IOX", "ROM"};
}  // namespace

CVersionListEntry::CVersionListEntry(std::uint32_t kind, std::uint32_t number, std::uint32_t major,
                                     std::uint32_t minor, std::uint32_t revisionNumber, std::uint32_t build,
                                     std::uint32_t active, std::string name, std::string revision,
                                     std::string description, const KindNames* kindNames)
    : m_name(std::move(name)),
      m_revision(std::move(revision)),
      m_major(major),
      m_minor(minor),
      m_revisionNumber(revisionNumber),
      m_build(build),
      m_active(active),
      m_description(std::move(description)),
      m_kind(kind),
      m_number(number),
      m_kindNames(kindNames) {}

void CVersionListEntry::SetKind(std::uint32_t kind, std::uint32_t number) {
  m_kind = kind;
  m_number = number;
}

// The low four bits are the number and the rest only tells whether the code is 16 or more: code 18
// with the application flag gives kPld number 2, code 3 gives kApp number 3.
void CVersionListEntry::SetKindFromCode(std::uint32_t code, bool application) {
  m_number = code & 0xF;
  if (application) {
    m_kind = code < 16 ? kApp : kPld;
  } else {
    m_kind = code < 16 ? kBoot : kCpld;
  }
}

// Puts back the 16 that SetKindFromCode took off a PLD: kPld number 2 gives 18.
std::uint32_t CVersionListEntry::GetCode() const { return m_kind == kPld ? m_number + 16 : m_number; }

void CVersionListEntry::GetKindName(std::string& text) const {
  if (m_kindNames != nullptr) {
    // An attached name replaces kind text and number together, so no number is appended to it.
    if (auto it = m_kindNames->find({m_kind, m_number}); it != m_kindNames->end()) {
      text = it->second;
      return;
    }
  }
  text = m_kind < std::size(kKindTexts) ? kKindTexts[m_kind] : "unknown";
  text += std::to_string(m_number);
}

void CVersionListEntry::GetVersionText(std::string& text) const {
  text = std::to_string(m_major) + "." + std::to_string(m_minor) + "." + std::to_string(m_revisionNumber) + "." +
         std::to_string(m_build);
}

void CVersionListEntry::ToText(std::string& text, bool withDescription) const {
  std::string kindName;
  std::string version;
  GetKindName(kindName);
  GetVersionText(version);
  // Both prefixes are five characters wide, which keeps active and inactive lines aligned.
  text = m_active != 0 ? "*    " : "     ";
  text += kindName + "::" + version + ", " + m_name;
  if (!m_revision.empty()) text += ", Rev:" + m_revision;
  if (withDescription && !m_description.empty()) text += ", Desc:" + m_description;
}

int CVersionListEntry::Compare(std::uint32_t major, std::uint32_t minor, std::uint32_t revisionNumber,
                               std::uint32_t build) const {
  const auto mine = std::tie(m_major, m_minor, m_revisionNumber, m_build);
  const auto theirs = std::tie(major, minor, revisionNumber, build);
  if (mine > theirs) return 1;
  if (mine < theirs) return -1;
  return 0;
}
