// One item of a device's version list (boot code, application, logic devices, tables): its kind,
// its version, its one-line text and version comparison.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class CVersionListEntry {
 public:
  enum Kind : std::uint32_t {
    kBoot = 0,
    kApp = 1,
    kPld = 2,
    kCpld = 3,
    kMatrix = 4,
    kProtocol = 5,
    kTemp = 6,
    kOs = 7,
    kIox = 8,
    kRom = 9,
  };
  // Display names by (kind, number) that replace the built-in kind text.
  using KindNames = std::map<std::pair<std::uint32_t, std::uint32_t>, std::string>;

  CVersionListEntry() = default;
  CVersionListEntry(std::uint32_t kind, std::uint32_t number, std::uint32_t major, std::uint32_t minor,
                    std::uint32_t revisionNumber, std::uint32_t build, std::uint32_t active, std::string name,
                    std::string revision, std::string description, const KindNames* kindNames = nullptr);

  void SetKind(std::uint32_t kind, std::uint32_t number);
  // number = code & 0xF; kind APP/PLD with the application flag, BOOT/CPLD without, by code < 16.
  void SetKindFromCode(std::uint32_t code, bool application);
  // The number, plus 16 for PLD.
  std::uint32_t GetCode() const;
  std::uint32_t GetKind() const { return m_kind; }
  std::uint32_t GetNumber() const { return m_number; }
  bool IsNotBoot() const { return m_kind != kBoot; }
  bool HasBuild() const { return m_build != 0; }

  // "APP1", "BOOT0", "unknown12", or the attached display name.
  void GetKindName(std::string& text) const;
  // "2.1.0.17".
  void GetVersionText(std::string& text) const;
  // "*    APP1::3.2.0.5, MAIN, Rev:B" (five blanks instead of the star when not active).
  void ToText(std::string& text, bool withDescription) const;

  // 1 when this entry's version is higher, -1 when lower, 0 when equal.
  int Compare(std::uint32_t major, std::uint32_t minor, std::uint32_t revisionNumber, std::uint32_t build) const;
  bool IsNewerThan(std::uint32_t major, std::uint32_t minor, std::uint32_t revisionNumber, std::uint32_t build) const {
    return Compare(major, minor, revisionNumber, build) == 1;
  }

  const std::string& GetName() const { return m_name; }
  const std::string& GetRevision() const { return m_revision; }
  const std::string& GetDescription() const { return m_description; }
  bool IsActive() const { return m_active != 0; }

 private:
  std::string m_name;
  std::string m_revision;
  std::uint32_t m_major = 0;
  std::uint32_t m_minor = 0;
  std::uint32_t m_revisionNumber = 0;
  std::uint32_t m_build = 0;
  std::uint32_t m_active = 0;
  std::string m_description;
  std::uint32_t m_kind = kBoot;
  std::uint32_t m_number = 0;
  const KindNames* m_kindNames = nullptr;
};
