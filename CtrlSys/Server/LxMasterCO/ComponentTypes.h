// The component types the master manages (ComponentTypes.def): their App_Type in the database,
// the program that runs each, the name its log lines carry and the class the master creates.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/Guid.h"

namespace lx::master {

enum MajorComponentType : std::int32_t {
  kRouterServerType = 0,
  kDatabaseServerType = 1,
  kDistributorType = 2,
  kMasterType = 3,
  kPanelServerType = 4,
  kExternalEsBusType = 5,
  kExternalProbelType = 6,
  kTielineServerType = 7,
};

// App_Type of a type that the App table does not configure.
inline constexpr std::int32_t kNotConfiguredAppType = 9;

struct ComponentTypeInfo {
  MajorComponentType type;
  std::int32_t appType;
  const char* tag;          // "LXRT"
  const char* program;      // "LxRtrServerCO"; "" when the type has no program
  const char* displayName;  // "Router Server"
  CLSID clsid;              // GUID_NULL when there is none
};

// The type's entry; null for a type outside the table.
const ComponentTypeInfo* FindComponentType(std::int32_t type);
// The display name, "" for a type outside the table.
std::string ComponentTypeName(std::int32_t type);
// The tag, "" for a type outside the table.
std::string ComponentTypeTag(std::int32_t type);

// The type whose program has exactly this image name; null for any other image (a program whose
// name only begins like one of the system's is not taken for it).
const ComponentTypeInfo* ComponentTypeOfImage(const std::string& imageName);

// The programs of every type that has one, the master's own included: what a stop holds the
// bus's activation of.
std::vector<std::string> ComponentPrograms();

// The first type of the table with this App_Type (9 gives the router server, as every type
// not configured by the App table has it); null for values outside the table.
const ComponentTypeInfo* ComponentTypeOfAppType(std::int32_t appType);

// Whether a process of the agent's list is one the shut-down ends when it outlives its group: a
// component's program other than the master itself, under a real process ID (the agent takes
// its reserved negative IDs as a restart or power-off of the host).
bool IsStragglerProcess(const std::string& imageName, std::int32_t processId, std::int32_t masterProcessId);

// The process of the agent's list (process ID, image name pairs) to attach to for a program:
// `wanted` when the list holds it under that image, else the last one listed under it; 0 when
// none is. With two copies running, the one searched for is the one attached and recorded.
std::int32_t ChooseProcessOfImage(const std::vector<std::pair<std::int32_t, std::string>>& processes,
                                  const std::string& imageName, std::int32_t wanted);

// The log file server's image: a process of the system that is not a component.
inline constexpr const char* kLogFileServerImage = "LxLogFileServerObj";

}  // namespace lx::master
