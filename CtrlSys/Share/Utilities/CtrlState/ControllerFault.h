// A posted controller fault (type display name + free description) and the table of the nine
// fault types whose names decide what a fault means for the controller's health.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

class LxControllerFault {
 public:
  LxControllerFault() = default;
  LxControllerFault(std::string typeName, std::string description)
      : m_typeName(std::move(typeName)), m_description(std::move(description)) {}
  LxControllerFault(const LxControllerFault&) = default;
  LxControllerFault& operator=(const LxControllerFault&) = default;
  virtual ~LxControllerFault() = default;

  const std::string& GetTypeName() const { return m_typeName; }
  const std::string& GetDescription() const { return m_description; }
  void SetTypeName(std::string name) { m_typeName = std::move(name); }
  void SetDescription(std::string text) { m_description = std::move(text); }

  bool operator==(const LxControllerFault& other) const {
    return m_typeName == other.m_typeName && m_description == other.m_description;
  }

 private:
  std::string m_typeName;     // UTF-8
  std::string m_description;  // UTF-8
};

// Order of the fault set: by type name, then description, each compared as UTF-16 code units
// (the order peers see in verbose status replies).
struct LxControllerFaultLess {
  bool operator()(const LxControllerFault& a, const LxControllerFault& b) const;
};

enum class LxControllerFaultType : int {
  UnknownFault = 0,
  DroppedPanel = 1,
  RouterOffline = 2,
  ResourceConstraint = 3,
  NetworkFailure = 4,
  ManualOverride = 5,
  SoftwareStopped = 6,
  LostContactWithPeer = 7,
  LostSerialComm = 8,
};

inline constexpr std::size_t kLxControllerFaultTypeCount = 9;

// The display name of index 0..8, nothing for larger indexes.
std::optional<std::string> GetFaultTypeName(std::size_t index);
// The index of the type whose name equals the text exactly, 0 for any other text.
int GetFaultTypeIndex(const std::string& name);
// The type that the fault's type name stands for.
inline LxControllerFaultType GetFaultType(const LxControllerFault& fault) {
  return static_cast<LxControllerFaultType>(GetFaultTypeIndex(fault.GetTypeName()));
}
// Whether a fault of the type makes a controller unhealthy whatever else is posted.
bool IsMajorOnItsOwn(LxControllerFaultType type);
// The display name of a known type.
const std::string& FaultTypeName(LxControllerFaultType type);
