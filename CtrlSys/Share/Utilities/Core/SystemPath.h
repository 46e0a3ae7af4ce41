// The system's fixed install directories by number, created on first use, with the drive
// fallback of the userlocal tree; directory creation level by level; the predecessor test.
#pragma once

#include <deque>
#include <string>

// Ids of GetSystemPath.
enum LxSystemPathId : int {
  kLxPathRoot = 0,
  kLxPathBin = 1,
  kLxPathData = 2,
  kLxPathDataBak = 3,
  kLxPathInstall = 4,
  kLxPathInstallClient = 5,
  kLxPathUserSysEdit = 6,
  kLxPathUserSysLive = 7,
  kLxPathWeb = 8,
  kLxPathWebConfigGui = 9,
  kLxPathWebImages = 10,
  kLxPathUtils = 11,
  kLxPathSystem32 = 12,
  kLxPathFtpRoot = 13,
  kLxPathUserLocal = 14,
  kLxPathPanels = 15,
  kLxPathLogs = 16,
  kLxPathConfigStatus = 17,
  kLxPathCount = 18,
};

// The directory of `id` as a Linux path ending in '/', resolved (and created) on the first call
// and cached for the life of the process; "" for an id outside 0 to 17, and "" (not cached) when
// no candidate could be created. Callers pass IsPredecessorProduct() as noFallback.
const std::string& GetSystemPath(int id, bool noFallback);

// The directory of `id` resolved afresh, as GetSystemPath resolves it before caching it.
// In client programs with ZovirivURUUseLogin not 0 and noFallback false, id 14 is the logged-on
// user's own "<application-data folder>/quorvex/ardo/userlocal/" (created with the folder when
// missing; "" when that fails); ids 15 and 16 stay below the shared userlocal root.
void ResolveSystemPath(int id, std::string& output, bool noFallback);

// The operator client and the client control library switch this on at start-up, before their
// first GetSystemPath, so that each logged-on user gets a userlocal directory of their own when
// the host is set up for it. Off in every other program.
void SetPerUserLocalPath(bool enable);

// The Windows form of the directory of `id` ("D:\quorvex\ardo\userlocal\logs\"), or "".
const char* GetSystemPathWindowsForm(int id);

// Resolves the Windows-form directory `windowsPath` into `output` (a Linux path ending in '/'):
// creates it; when that fails and fallback is allowed, tries the same path on the drive of the
// current directory and then on C:. `output` is "" when every try failed, except that with
// noFallback it is the path as given.
void ResolveDirectory(const std::string& windowsPath, std::string& output, bool noFallback);

// True when the host is set up for the predecessor product: ProductName is exactly "LX400".
// Reads the setting on every call.
bool IsPredecessorProduct();

// Creates a directory path level by level.
class CPathCreator {
 public:
  virtual ~CPathCreator() = default;

  // True when the directory exists afterwards.
  bool CreatePath(const std::string& path);
  // "/var/opt/x/logs/" gives "/", "var", "opt", "x", "logs".
  void SplitPath(const std::string& path);
  const std::deque<std::string>& GetComponents() const { return m_components; }

 private:
  std::deque<std::string> m_components;
};
