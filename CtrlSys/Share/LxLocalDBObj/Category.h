// CCategory: one operator-facing list of devices. Keeps each device's descriptor (built from
// suffix names or the row's index) and three ordered selection lists (all, sources,
// destinations) with their reverse indexes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "LxLocalDBObj/LevelRecords.h"
#include "LxLocalDBObj/NamedObject.h"

namespace Category {

// Which selection list an operation means.
enum class ListKind { All, Source, Destination };

// The list of a device type as the interface passes it: 1 sources, 2 destinations, else all.
ListKind ListKindOfDeviceType(std::int32_t deviceType);

// A descriptor text right-aligned in 32 blanks; a longer text stays as it is.
std::string MakeDescriptorKey(const std::string& text);

// The text without any white-space character.
std::string RemoveWhiteSpace(const std::string& text);

class CCategory : public NamedObject::CNamedObject {
 public:
  CCategory(std::int32_t id, const std::string& name) : m_lID(id), m_bstrName(name) {}

  std::int32_t GetID() const { return m_lID; }
  void SetID(std::int32_t id) { m_lID = id; }
  void GetName(std::string* name) const override { *name = m_bstrName; }
  void SetName(const std::string& name) override { m_bstrName = name; }

  // Adds one (device, descriptor key) entry; the first entry for a key, number or device wins.
  void AddDevice(std::int32_t deviceId, const std::string& key);
  // Builds the three lists from the entries, keeping only the devices in `devices`.
  void BuildSelectionLists(const std::unordered_map<std::int32_t, Device::CDevice>& devices);

  // The device's descriptor key, "" when it has none.
  std::string GetDescriptor(std::int32_t deviceId) const;
  // The device with exactly this key, -1 when none.
  std::int32_t FindDeviceByDescriptor(const std::string& key) const;
  // Numeric category: the device's number (0 when none); else its all-list position (-1).
  std::int32_t GetSelectionIndex(std::int32_t deviceId) const;
  // The device at a position of a list (-1 when none), and the reverse (-1 when absent).
  std::int32_t GetListDevice(ListKind kind, std::int32_t position) const;
  std::int32_t GetListIndex(ListKind kind, std::int32_t deviceId) const;
  std::int32_t GetListCount(ListKind kind) const;
  bool IsNumeric() const { return m_bNumeric; }

 private:
  struct SelectionList {
    std::map<std::int32_t, std::int32_t> devices;    // position -> device
    std::map<std::int32_t, std::int32_t> positions;  // device -> position
    void Append(std::int32_t deviceId);
  };
  const SelectionList& List(ListKind kind) const;

  std::int32_t m_lID;
  std::string m_bstrName;
  bool m_bNumeric = true;
  std::map<std::string, std::int32_t> m_oDescriptorMap;
  std::map<std::int32_t, std::string> m_oDescriptorByDevice;
  std::map<std::int32_t, std::int32_t> m_oNumberMap;
  std::map<std::int32_t, std::int32_t> m_oNumberByDevice;
  SelectionList m_oAll;
  SelectionList m_oSource;
  SelectionList m_oDestination;
};

}  // namespace Category
