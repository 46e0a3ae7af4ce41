// The version information of a program or plug-in: the strings a build records for each module
// (lx_add_version_info in CMake), read back by the module's name.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace lx {

struct VersionString {
  const char* key;  // "Comments", "FileVersion", ...
  const char* value;
};

// One module's version record, as the generated source of lx_add_version_info declares it.
struct ModuleVersionRecord {
  const char* moduleName;  // the module's base name without extension
  bool isExecutable;       // the process's own program (as opposed to a loaded plug-in)
  const VersionString* strings;
  std::size_t count;
};

// Makes a module's record known while the module is loaded (a static object of each module).
class ModuleVersionRegistration {
 public:
  explicit ModuleVersionRegistration(const ModuleVersionRecord& record);
  ~ModuleVersionRegistration();
  ModuleVersionRegistration(const ModuleVersionRegistration&) = delete;
  ModuleVersionRegistration& operator=(const ModuleVersionRegistration&) = delete;

 private:
  const ModuleVersionRecord& m_record;
};

// "6, 2, 0, 15" -> "6.2.0.15": blanks removed, commas turned into points.
std::string NormaliseFileVersion(const std::string& version);

}  // namespace lx

// Reads one module's version strings once, at construction. A key the module lacks, or a module
// without a record, gives empty strings.
class CModuleVersionInfo {
 public:
  // The process's own program.
  CModuleVersionInfo();
  // The loaded module of that base name (path and extension are ignored); the process's own
  // program when no such module is loaded.
  explicit CModuleVersionInfo(const std::string& moduleName);

  void GetString(const std::string& key, std::string& text) const;

  void GetComments(std::string& text) const { GetString("Comments", text); }
  void GetCompanyName(std::string& text) const { GetString("CompanyName", text); }
  // Normalised (NormaliseFileVersion).
  void GetFileVersion(std::string& text) const;
  void GetInternalName(std::string& text) const { GetString("InternalName", text); }
  void GetLegalCopyright(std::string& text) const { GetString("LegalCopyright", text); }
  void GetLegalTrademarks(std::string& text) const { GetString("LegalTrademarks", text); }
  void GetOriginalFilename(std::string& text) const { GetString("OriginalFilename", text); }
  void GetPrivateBuild(std::string& text) const { GetString("PrivateBuild", text); }
  void GetProductName(std::string& text) const { GetString("ProductName", text); }
  void GetProductVersion(std::string& text) const { GetString("ProductVersion", text); }
  void GetSpecialBuild(std::string& text) const { GetString("SpecialBuild", text); }

  // Comments, normalised file version, internal name, original file name.
  void GetVersionStrings(std::string& comments, std::string& fileVersion, std::string& internalName,
                         std::string& originalFilename) const;

 private:
  std::map<std::string, std::string> m_strings;
};
