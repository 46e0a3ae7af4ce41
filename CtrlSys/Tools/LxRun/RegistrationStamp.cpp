/*
 * Turns the state of files and of the registry classes into one text that can be compared with an
 * earlier one as a plain string. RegistrationStamp fixes the order: programs, modules, service
 * files, registry keys, launcher use. FileLine gives a line per file and AppendKey walks the
 * registry by recursion, both adding to the same text. A missing file still gives a line, so its
 * coming or going shows in the result.
 */
#include "RegistrationStamp.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ControllerSite.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Sys/CapabilityLauncher.h"
#include "Platform/Sys/FileStamp.h"
#include "SystemRegistration.h"

namespace lx::run {
namespace {

// With size 120, time 5 and inode 7 the line reads "<path> 120 5 7"; a file without a stamp reads
// "<path> missing", which no present file can produce.
std::string FileLine(const std::string& path) {
  const std::optional<FileStamp> stamp = StampOf(path);
  if (!stamp) return path + " missing\n";
  return path + " " + std::to_string(stamp->size) + " " + std::to_string(stamp->modifiedNs) + " " +
         std::to_string(stamp->inode) + "\n";
}

// Every value and sub-key under `key`, depth first, by name.
void AppendKey(HKEY key, const std::string& path, std::string& text) {
  text += "[" + path + "]\n";
  for (DWORD index = 0;; ++index) {
    char name[1024];
    DWORD nameLength = sizeof name;
    DWORD type = 0;
    DWORD size = 0;
    // Called without a data buffer, this only learns the value's size, so that the vector below
    // can be made to fit.
    if (RegEnumValue(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    // The first call has overwritten nameLength with the length of the name it found; the second
    // needs the full capacity again.
    nameLength = sizeof name;
    if (RegEnumValue(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    // The type stands before the data as a number, so a value that keeps its bytes but changes its
    // type changes the text. The copy is bounded by the buffer, whatever size the second call
    // gives back.
    text += std::string(name, nameLength) + "=" + std::to_string(type) + ":" +
            std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<DWORD>(size, data.size()))) +
            "\n";
  }
  for (DWORD index = 0;; ++index) {
    char name[1024];
    DWORD nameLength = sizeof name;
    if (RegEnumKeyEx(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    const std::string subName(name, nameLength);
    // A sub-key that does not open leaves no line at all, as its "[path]" header is written by the
    // recursive call.
    if (RegOpenKeyEx(key, subName.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    AppendKey(sub, path + "\\" + subName, text);
    RegCloseKey(sub);
  }
}

}  // namespace

std::string RegistrationStamp(const std::string& binDir, const std::string& moduleDir, const std::string& servicesDir) {
  std::string text;
  for (const SystemProgram& program : SystemPrograms()) {
    if (HasRegistration(program)) text += program.registration + std::string(" ") + FileLine(binDir + "/" + program.program);
  }
  for (const std::string& module : SystemModules()) text += FileLine(moduleDir + "/" + module);
  std::vector<std::string> services;
  std::error_code ec;
  // With the error code passed, a folder that cannot be opened gives an empty range instead of an
  // exception, so the stamp then has no service lines.
  for (const auto& entry : std::filesystem::directory_iterator(servicesDir, ec)) services.push_back(entry.path().string());
  // A directory is listed in no particular order; without the sort, an unchanged folder could give
  // a different stamp.
  std::sort(services.begin(), services.end());
  for (const std::string& service : services) text += FileLine(service);
  AppendKey(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", text);
  // Which servers the service files start through the capability launcher depends on who registers.
  text += std::string("servers started through the capability launcher: ") + LauncherUseName(LauncherUseIn(binDir)) + "\n";
  return text;
}

}  // namespace lx::run
