/*
 * Keeps a process-wide list of the version records of loaded modules and copies one module's
 * strings out of it on request. Registration objects add and remove pointers to their records,
 * while CModuleVersionInfo searches the list in its constructor. Both sides take the registry's
 * lock; after construction a CModuleVersionInfo works on its own map and needs no lock.
 */
#include "Utilities/Core/ModuleVersionInfo.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace lx {

namespace {

struct Registry {
  std::mutex lock;
  std::vector<const ModuleVersionRecord*> records;
};

// Never destroyed: modules unregister from their static destructors, in any order.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Drops folders and the last extension: "/x/foo.bar.so" gives "foo.bar". A leading dot is not
// taken for an extension, so ".foo" stays whole.
std::string BaseName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

ModuleVersionRegistration::ModuleVersionRegistration(const ModuleVersionRecord& record) : m_record(record) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.lock);
  // Stores the address, not a copy, so the record must outlive its registration.
  registry.records.push_back(&m_record);
}

ModuleVersionRegistration::~ModuleVersionRegistration() {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.lock);
  std::erase(registry.records, &m_record);
}

std::string NormaliseFileVersion(const std::string& version) {
  std::string out;
  for (char c : version) {
    if (c == ' ') continue;
    out += c == ',' ? '.' : c;
  }
  return out;
}

}  // namespace lx

namespace {

std::map<std::string, std::string> LoadStrings(const std::string* moduleName) {
  lx::Registry& registry = lx::GetRegistry();
  std::lock_guard lock(registry.lock);
  const lx::ModuleVersionRecord* found = nullptr;
  if (moduleName != nullptr) {
    const std::string base = lx::BaseName(*moduleName);
    for (const auto* record : registry.records) {
      // There is no break, so with equal names the module registered last wins. The comparison is
      // case-sensitive.
      if (base == record->moduleName) found = record;
    }
  }
  if (found == nullptr) {
    for (const auto* record : registry.records) {
      if (record->isExecutable) found = record;
    }
  }
  std::map<std::string, std::string> strings;
  if (found != nullptr) {
    // Copied while the lock is held, because a module's record leaves the list when it unloads; a
    // repeated key keeps its last value.
    for (std::size_t i = 0; i < found->count; ++i) strings[found->strings[i].key] = found->strings[i].value;
  }
  return strings;
}

}  // namespace

CModuleVersionInfo::CModuleVersionInfo() : m_strings(LoadStrings(nullptr)) {}

CModuleVersionInfo::CModuleVersionInfo(const std::string& moduleName) : m_strings(LoadStrings(&moduleName)) {}

void CModuleVersionInfo::GetString(const std::string& key, std::string& text) const {
  // Cleared first so that a missing key does not leave the caller's old text behind.
  text.clear();
  if (auto it = m_strings.find(key); it != m_strings.end()) text = it->second;
}

void CModuleVersionInfo::GetFileVersion(std::string& text) const {
  GetString("FileVersion", text);
  text = lx::NormaliseFileVersion(text);
}

void CModuleVersionInfo::GetVersionStrings(std::string& comments, std::string& fileVersion,
                                           std::string& internalName, std::string& originalFilename) const {
  GetComments(comments);
  GetFileVersion(fileVersion);
  GetInternalName(internalName);
  GetOriginalFilename(originalFilename);
}
