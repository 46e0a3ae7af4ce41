/*
 * Looks component types up in one constant table, expanded from ComponentTypes.def, by type,
 * App_Type or program name. Each search runs in table order and the first match wins, so the order
 * of the entries counts where values repeat. The pointers handed out lead into that static table:
 * they stay valid for the whole run and are never freed.
 */
#include "ComponentTypes.h"

#include <array>

#include "Interfaces/LXDBLib.h"
#include "Interfaces/LXMASTERCOLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"

namespace lx::master {

namespace {

constexpr ComponentTypeInfo kTypes[] = {
#define LX_COMPONENT_TYPE(type, appType, tag, program, name, clsid) \
  {MajorComponentType{type}, appType, tag, program, name, clsid},
#include "ComponentTypes.def"
#undef LX_COMPONENT_TYPE
};

}  // namespace

const ComponentTypeInfo* FindComponentType(std::int32_t type) {
  for (const ComponentTypeInfo& info : kTypes) {
    if (info.type == type) return &info;
  }
  return nullptr;
}

std::string ComponentTypeName(std::int32_t type) {
  const ComponentTypeInfo* info = FindComponentType(type);
  return info ? info->displayName : "";
}

std::string ComponentTypeTag(std::int32_t type) {
  const ComponentTypeInfo* info = FindComponentType(type);
  return info ? info->tag : "";
}

const ComponentTypeInfo* ComponentTypeOfImage(const std::string& imageName) {
  // A type without a program has "" in the table, which an empty image name would match.
  if (imageName.empty()) return nullptr;
  for (const ComponentTypeInfo& info : kTypes) {
    if (imageName == info.program) return &info;
  }
  return nullptr;
}

std::vector<std::string> ComponentPrograms() {
  std::vector<std::string> programs;
  for (const ComponentTypeInfo& info : kTypes) {
    if (*info.program != '\0') programs.emplace_back(info.program);
  }
  return programs;
}

const ComponentTypeInfo* ComponentTypeOfAppType(std::int32_t appType) {
  for (const ComponentTypeInfo& info : kTypes) {
    if (info.appType == appType) return &info;
  }
  return nullptr;
}

// With processes {10, A} and {12, A}, wanted 10 gives 10, while wanted 99 gives 12, the last one
// listed.
std::int32_t ChooseProcessOfImage(const std::vector<std::pair<std::int32_t, std::string>>& processes,
                                  const std::string& imageName, std::int32_t wanted) {
  std::int32_t chosen = 0;
  for (const auto& [processId, image] : processes) {
    if (image != imageName) continue;
    if (processId == wanted) return processId;
    chosen = processId;
  }
  return chosen;
}

bool IsStragglerProcess(const std::string& imageName, std::int32_t processId, std::int32_t masterProcessId) {
  return processId > 0 && processId != masterProcessId && ComponentTypeOfImage(imageName) != nullptr;
}

}  // namespace lx::master
