#include "Platform/Registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "Platform/Registry/RegFile.h"
#include "Platform/Text/TextCodec.h"

struct HKEY__ {
  void* hive;  // lx::reg::Hive*
  std::vector<std::string> path;
  REGSAM access;
};

namespace lx::reg {
namespace {

LONG ErrnoToError(int err) {
  if (err == EACCES || err == EPERM || err == EROFS) return ERROR_ACCESS_DENIED;
  if (err == ENOMEM) return ERROR_OUTOFMEMORY;
  return ERROR_WRITE_FAULT;
}

// Closes a file descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  void Reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
};

// The refusal of the last hive file or lock opened (see OpenPlainFile), for the caller's message.
std::mutex& RefusalMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}
std::string& LastRefusal() {
  static std::string& text = *new std::string;
  return text;
}

// Each refusal is written to stderr once per process: a tool that reads the registry again and
// again says so once.
LONG Refuse(const std::string& path, const std::string& why, LONG result = ERROR_ACCESS_DENIED) {
  const std::string line = path + " " + why + ": it is neither read nor written";
  static std::set<std::string>& said = *new std::set<std::string>;
  std::lock_guard lock(RefusalMutex());
  if (said.size() < 64 && said.insert(line).second) std::fprintf(stderr, "registry: %s\n", line.c_str());
  LastRefusal() = line;
  return result;
}

std::atomic<std::chrono::milliseconds::rep>& LockWait() {
  static std::atomic<std::chrono::milliseconds::rep> wait{30'000};
  return wait;
}

// Takes the hive's lock, waiting for another process's write at most the lock wait. flock has no
// time-out of its own, so the wait is tries spaced from 1 ms up to 50 ms: a write holds the lock
// for milliseconds, and a holder that keeps it (stuck, or an account that took it to stall root's
// setup) gets the call refused with the reason instead of hanging it.
LONG LockWithin(int fd, const std::string& path) {
  const std::chrono::milliseconds wait(LockWait().load());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return ErrnoToError(errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Refuse(path, "stayed locked by another process for " + std::to_string(wait.count()) + " ms",
                    ERROR_TIMEOUT);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return ERROR_SUCCESS;
}

// Opens a hive file or its lock. The folder may be one another account writes (the services'
// own, where root's setup reads and writes too), so what is found there is checked before
// anything is read, written or waited on: a symbolic link is not followed, a FIFO or device is
// not opened for good (O_NONBLOCK, then its kind), and a file with a second name (anyone's file)
// is left alone. -1 with *err set when it cannot be opened or is refused (errno ENOENT: missing).
int OpenPlainFile(const std::string& path, int flags, mode_t mode, LONG* err, bool quietlyDenied = false) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int code = errno;
    struct stat st {};
    if (code == EACCES && quietlyDenied) {
      *err = ERROR_ACCESS_DENIED;
    } else if (code == ELOOP) {
      *err = Refuse(path, "is a symbolic link");
    } else if (code != ENOENT && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      // A socket, or a FIFO without a reader, that cannot be opened so.
      *err = Refuse(path, "is not a regular file");
    } else if (code == EACCES) {
      // Another account's file (a second name of one, say) that this account may not open.
      *err = Refuse(path, "cannot be opened by this account (its mode and owner decide which accounts read it: "
                          "run the tool as one of them, or ask the administrator)");
    } else {
      *err = ErrnoToError(code);
    }
    errno = code;
    return -1;
  }
  struct stat st {};
  const char* why = nullptr;
  if (::fstat(fd, &st) != 0) {
    why = "cannot be examined";
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
  } else if (st.st_nlink != 1) {
    why = "has another name too";
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    why = "cannot be set to blocking reads";
  }
  if (why) {
    ::close(fd);
    *err = Refuse(path, why);
    errno = EPERM;
    return -1;
  }
  std::lock_guard lock(RefusalMutex());
  LastRefusal().clear();
  return fd;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Which values of HKEY_LOCAL_MACHINE are secrets: the SNMP agent's communities and its USM users'
// pass phrases (under its settings key). They are kept in a hive file of their own that only its
// owner and group read, the rest in one that every account reads, as operators' tools do.
bool IsSecretValue(const std::vector<std::string>& path, std::string_view name) {
  static const char* const kAgentSettings[] = {"SOFTWARE", "Quorvex", "SNMPProxyAgent", "Config"};
  constexpr std::size_t kDepth = std::size(kAgentSettings);
  if (path.size() != kDepth && path.size() != kDepth + 2) return false;
  for (std::size_t i = 0; i < kDepth; ++i) {
    if (!EqualIgnoreCase(path[i], kAgentSettings[i])) return false;
  }
  if (path.size() == kDepth) return EqualIgnoreCase(name, "v2Community") || EqualIgnoreCase(name, "PublicCommunity");
  return EqualIgnoreCase(path[kDepth], "Users") &&
         (EqualIgnoreCase(name, "AuthPassPhrase") || EqualIgnoreCase(name, "PrivPassPhrase"));
}

// The secret values of `from` (the key at `path`) moved into `to`, their keys made there as
// needed. Whether there were any.
bool MoveSecrets(Key& from, std::vector<std::string>& path, Key& to) {
  bool moved = false;
  for (auto v = from.values.begin(); v != from.values.end();) {
    if (!IsSecretValue(path, v->name)) {
      ++v;
      continue;
    }
    to.SetValue(std::move(*v));
    v = from.values.erase(v);
    moved = true;
  }
  for (auto& [name, sub] : from.subkeys) {
    path.push_back(name);
    Key found;
    found.name = sub->name;
    if (MoveSecrets(*sub, path, found)) {
      Key& into = to.SubKey(sub->name);
      for (Value& v : found.values) into.SetValue(std::move(v));
      for (auto& [subName, subKey] : found.subkeys) into.subkeys[subName] = std::move(subKey);
      moved = true;
    }
    path.pop_back();
  }
  return moved;
}

// The secret values of `from` (the secrets' file, at `path`) set in `into`; anything else it
// holds is not taken.
void MergeSecrets(const Key& from, std::vector<std::string>& path, Key& into) {
  for (const Value& v : from.values) {
    if (IsSecretValue(path, v.name)) into.SetValue(v);
  }
  for (const auto& [name, sub] : from.subkeys) {
    path.push_back(name);
    MergeSecrets(*sub, path, into.SubKey(sub->name));
    path.pop_back();
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A hive file written belongs to its folder's account and group (root's setup writes the
// services' registry); a rewritten one keeps its owner and group as far as the writer may give
// them (root may; another account keeps the group when it is a member of it). Its mode: `mode`
// when given, else the old file's, else 0640.
void GiveHiveAccess(int fd, const std::string& path, const struct stat* old, std::optional<mode_t> mode) {
  struct stat folder {};
  const bool folderKnown = ::stat(std::filesystem::path(path).parent_path().c_str(), &folder) == 0;
  const uid_t owner = old ? old->st_uid : folderKnown ? folder.st_uid : static_cast<uid_t>(-1);
  const gid_t group = old ? old->st_gid : folderKnown ? folder.st_gid : static_cast<gid_t>(-1);
  if (::fchown(fd, owner, group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), group);
  ::fchmod(fd, mode ? *mode : old ? (old->st_mode & 07777) : 0640);
}

// `text` as the hive file `path`: written beside it, flushed and renamed over it.
LONG WriteHiveFile(const std::string& path, const std::string& text, const struct stat* old, std::optional<mode_t> mode) {
  std::string temp = path + ".XXXXXX";
  Fd out(::mkstemp(temp.data()));
  if (out.fd < 0) return ErrnoToError(errno);
  GiveHiveAccess(out.fd, path, old, mode);
  bool ok = WriteAll(out.fd, text) && ::fsync(out.fd) == 0;
  int err = errno;
  out.Reset();
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(temp.c_str());
    return ErrnoToError(err);
  }
  return ERROR_SUCCESS;
}

// One opened hive file and how it was when it was read. The file that was read stays open, so
// its inode number cannot be reused by a later version: a replaced file is then always noticed
// by its identity.
struct HiveFile {
  bool exists = false;
  struct stat st {};
  Fd file;

  // Whether the file at `path` is still the one read.
  bool Unchanged(const std::string& path) const {
    struct stat now {};
    const bool there = ::lstat(path.c_str(), &now) == 0;  // a link put in its place is a change
    return there == exists && (!there || SameFile(now, st));
  }
  // Its text read into *text (empty when missing). ERROR_SUCCESS, or why it was not read (errno
  // ENOENT, EACCES for a denial with `quietlyDenied`).
  LONG Read(const std::string& path, std::string* text, bool quietlyDenied) {
    LONG refused = ERROR_SUCCESS;
    file.Reset(OpenPlainFile(path, O_RDONLY, 0, &refused, quietlyDenied));
    exists = file.fd >= 0;
    st = {};
    text->clear();
    if (!exists) return errno == ENOENT ? ERROR_SUCCESS : refused;
    if (::fstat(file.fd, &st) != 0) return ErrnoToError(errno);
    char buffer[65536];
    while (true) {
      ssize_t n = ::read(file.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ErrnoToError(errno);
      if (n == 0) break;
      text->append(buffer, static_cast<std::size_t>(n));
    }
    return ERROR_SUCCESS;
  }
};

// One hive and its last reading: its file, and for HKEY_LOCAL_MACHINE the file of its secrets
// (IsSecretValue), read where this account may and written beside the other. Readers see the
// two as one hive; an account that may not read the secrets sees the hive without them, and may
// not write it (the secrets would be lost). A hive file that still holds secrets (as written
// before they had a file of their own) has them moved out at its next write.
class Hive {
 public:
  Hive(const char* fileName, const char* rootName, const char* secretsName = nullptr)
      : m_fileName(fileName), m_rootName(rootName), m_secretsName(secretsName) {}

  // Runs `read` on the current content (read again first when the file changed).
  LONG Read(const std::function<LONG(Document&, const struct stat&)>& read) {
    std::lock_guard lock(m_mutex);
    if (LONG err = Refresh(); err != ERROR_SUCCESS) return err;
    return read(m_doc, m_main.st);
  }

  // Runs `change` on the file's content under the file lock and writes the result when
  // `change` reports that it changed something.
  LONG Modify(const std::function<LONG(Document&, bool& changed)>& change) {
    std::lock_guard lock(m_mutex);
    std::string path = Path();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Never through a link: a writer may be root in a folder another account writes.
    LONG refused = ERROR_SUCCESS;
    Fd lockFd(OpenPlainFile(path + ".lock", O_RDONLY | O_CREAT, 0644, &refused));
    if (lockFd.fd < 0) return refused;
    if (LONG err = LockWithin(lockFd.fd, path + ".lock"); err != ERROR_SUCCESS) return err;
    // Inside the lock, the file is what every earlier writer left: start from it.
    if (LONG err = Load(path); err != ERROR_SUCCESS) return err;
    if (m_secretsUnread) {
      return Refuse(SecretsPath(), "cannot be read by this account, and its secrets would be lost: the hive is not written");
    }
    bool changed = false;
    LONG result = change(m_doc, changed);
    if (result != ERROR_SUCCESS || !(changed || m_secretsInMain)) return result;
    if (LONG err = Store(path); err != ERROR_SUCCESS) {
      Load(path);  // drop the change that could not be written
      return err;
    }
    return Load(path);
  }

  std::string Path() const { return lx::GetRegistryDirectory() + "/" + m_fileName; }

 private:
  std::string SecretsPath() const { return lx::GetRegistryDirectory() + "/" + m_secretsName; }

  LONG Refresh() {
    std::string path = Path();
    if (path == m_loadedPath && m_main.Unchanged(path) && (!m_secretsName || m_secrets.Unchanged(SecretsPath()))) {
      return ERROR_SUCCESS;
    }
    return Load(path);
  }

  LONG Load(const std::string& path) {
    m_loadedPath.clear();
    m_doc = Document{};
    m_secretsUnread = false;
    m_secretsInMain = false;
    std::string text;
    if (LONG err = m_main.Read(path, &text, false); err != ERROR_SUCCESS) return err;
    if (m_main.exists) m_doc = ParseRegText(text, m_rootName);
    for (const auto& p : m_doc.problems) {
      std::fprintf(stderr, "registry: %s line %d: %s\n", path.c_str(), p.line, p.message.c_str());
    }
    if (m_secretsName) {
      std::vector<std::string> top;
      Key found;
      m_secretsInMain = MoveSecrets(m_doc.root, top, found);
      MergeSecrets(found, top, m_doc.root);
      // An account that may not read the secrets (an operator's) reads the rest; one refused
      // for another reason (a link, a FIFO...) is said as the refusal.
      if (m_secrets.Read(SecretsPath(), &text, true) != ERROR_SUCCESS) {
        m_secretsUnread = true;
      } else if (m_secrets.exists) {
        MergeSecrets(ParseRegText(text, m_rootName).root, top, m_doc.root);
      }
    }
    m_loadedPath = path;
    return ERROR_SUCCESS;
  }

  // The secrets written first, then the rest, which every account may read; a reader between
  // the two finds the new secrets in place of any the old file still held.
  LONG Store(const std::string& path) {
    if (m_secretsName) {
      Document secrets;
      std::vector<std::string> top;
      MoveSecrets(m_doc.root, top, secrets.root);
      if (LONG err = WriteHiveFile(SecretsPath(), FormatRegText(secrets, m_rootName),
                                   m_secrets.exists ? &m_secrets.st : nullptr, std::nullopt);
          err != ERROR_SUCCESS) {
        return err;
      }
    }
    return WriteHiveFile(path, FormatRegText(m_doc, m_rootName), m_main.exists ? &m_main.st : nullptr,
                         m_secretsName ? std::optional<mode_t>(0644) : std::nullopt);
  }

  std::mutex m_mutex;
  const char* m_fileName;
  const char* m_rootName;
  const char* m_secretsName;
  std::string m_loadedPath;
  HiveFile m_main;
  HiveFile m_secrets;
  bool m_secretsUnread = false;  // the secrets' file is there but could not be read
  bool m_secretsInMain = false;  // the hive's file still holds secrets
  Document m_doc;
};

// The hives and the handle table are never destroyed: background threads (a log forwarder
// activating its server, a saved-state writer) may still read the registry while the process's
// statics are destroyed at exit.
Hive& MachineHive() {
  static Hive& hive = *new Hive("HKLM.reg", "HKEY_LOCAL_MACHINE", "HKLM.secrets.reg");
  return hive;
}

Hive& UserHive() {
  static Hive& hive = *new Hive("HKCU.reg", "HKEY_CURRENT_USER");
  return hive;
}

// The handles given out and not yet closed, so that a stale or foreign handle is refused.
struct HandleTable {
  std::mutex mutex;
  std::set<HKEY> handles;
};
HandleTable& Handles() {
  static HandleTable& table = *new HandleTable;
  return table;
}

struct KeyRef {
  Hive* hive = nullptr;
  std::vector<std::string> path;
  REGSAM access = 0;
  bool predefined = false;
};

LONG Resolve(HKEY key, KeyRef& ref) {
  auto bits = reinterpret_cast<std::uintptr_t>(key);
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) {
    ref = {bits == 0x80000001u ? &UserHive() : &MachineHive(), {}, KEY_ALL_ACCESS, true};
    if (key == HKEY_CLASSES_ROOT) ref.path = {"SOFTWARE", "Classes"};
    return ERROR_SUCCESS;
  }
  std::lock_guard lock(Handles().mutex);
  if (!Handles().handles.contains(key)) return ERROR_INVALID_HANDLE;
  ref = {static_cast<Hive*>(key->hive), key->path, key->access, false};
  return ERROR_SUCCESS;
}

Key* Find(Key& root, const std::vector<std::string>& path) {
  Key* k = &root;
  for (const auto& name : path) {
    if (!(k = k->FindSubKey(name))) return nullptr;
  }
  return k;
}

// The key a handle stands for: a predefined key's path may be missing (it reads as empty),
// an opened key that has been deleted since gives ERROR_KEY_DELETED.
LONG FindBase(Document& doc, const KeyRef& ref, Key*& key) {
  key = Find(doc.root, ref.path);
  if (key || ref.predefined) return ERROR_SUCCESS;
  return ERROR_KEY_DELETED;
}

// The key a handle names for a change: a predefined key's path is created when missing.
LONG FindBaseForChange(Document& doc, const KeyRef& ref, Key*& key, bool& changed) {
  if (LONG err = FindBase(doc, ref, key); err != ERROR_SUCCESS) return err;
  if (!key) {
    key = &doc.root;
    for (const auto& name : ref.path) key = &key->SubKey(name);
    changed = true;
  }
  return ERROR_SUCCESS;
}

LONG SplitSubKey(const char* subKey, std::vector<std::string>& names) {
  auto split = SplitKeyPath(subKey ? subKey : "");
  if (!split) return ERROR_INVALID_PARAMETER;
  names = std::move(*split);
  return ERROR_SUCCESS;
}

LONG NewHandle(const KeyRef& base, const std::vector<std::string>& names, REGSAM access, PHKEY result) {
  auto* h = new (std::nothrow) HKEY__{base.hive, base.path, access};
  if (!h) return ERROR_OUTOFMEMORY;
  h->path.insert(h->path.end(), names.begin(), names.end());
  std::lock_guard lock(Handles().mutex);
  Handles().handles.insert(h);
  *result = h;
  return ERROR_SUCCESS;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies `data` to the caller's buffer as RegQueryValueEx does.
LONG CopyOut(const Value& v, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  if (lpType) *lpType = v.type;
  if (!lpcbData) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(v.data.size());
  DWORD room = *lpcbData;
  *lpcbData = size;
  if (!lpData) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  std::copy(v.data.begin(), v.data.end(), lpData);
  return ERROR_SUCCESS;
}

// Copies a name to a buffer of *lpcch characters (with its NUL) as the enumerations do.
LONG CopyName(const std::string& name, char* buffer, DWORD* lpcch) {
  if (!buffer || !lpcch) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *lpcch) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *lpcch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

FILETIME ToFileTime(const struct timespec& t) {
  // 100-nanosecond intervals since 1 January 1601.
  std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + t.tv_nsec / 100;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace
}  // namespace lx::reg

using namespace lx::reg;

LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef ref;
  std::vector<std::string> names;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (LONG err = SplitSubKey(lpSubKey, names); err != ERROR_SUCCESS) return err;
  LONG found = ref.hive->Read([&](Document& doc, const struct stat&) {
    Key* base = nullptr;
    if (LONG err = FindBase(doc, ref, base); err != ERROR_SUCCESS) return err;
    return base && Find(*base, names) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (found != ERROR_SUCCESS) return found;
  return NewHandle(ref, names, samDesired, phkResult);
}

LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired,
                    const SECURITY_ATTRIBUTES*, PHKEY phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef ref;
  std::vector<std::string> names;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (LONG err = SplitSubKey(lpSubKey, names); err != ERROR_SUCCESS) return err;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  LONG result = ref.hive->Modify([&](Document& doc, bool& changed) {
    Key* key = nullptr;
    if (LONG err = FindBaseForChange(doc, ref, key, changed); err != ERROR_SUCCESS) return err;
    for (const auto& name : names) {
      if (Key* sub = key->FindSubKey(name)) {
        key = sub;
        continue;
      }
      if (!(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      key = &key->SubKey(name);
      changed = true;
      disposition = REG_CREATED_NEW_KEY;
    }
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return NewHandle(ref, names, samDesired, phkResult);
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  std::lock_guard lock(Handles().mutex);
  if (Handles().handles.erase(hKey) == 0) return ERROR_INVALID_HANDLE;
  delete hKey;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  KeyRef ref;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return ref.hive->Read([&](Document& doc, const struct stat&) {
    Key* key = nullptr;
    if (LONG err = FindBase(doc, ref, key); err != ERROR_SUCCESS) return err;
    Value* v = key ? key->FindValue(lpValueName ? lpValueName : "") : nullptr;
    return v ? CopyOut(*v, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  KeyRef ref;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::string name = lpValueName ? lpValueName : "";
  if ((!lpData && cbData > 0) || !IsStorableName(name)) return ERROR_INVALID_PARAMETER;
  Value value{name, dwType, std::vector<std::uint8_t>(lpData, lpData + cbData)};
  // Text values are kept as UTF-8 text; anything else could not be written back faithfully.
  if (IsTextType(dwType) && !lx::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(lpData), cbData))) {
    return ERROR_INVALID_PARAMETER;
  }
  return ref.hive->Modify([&](Document& doc, bool& changed) {
    Key* key = nullptr;
    if (LONG err = FindBaseForChange(doc, ref, key, changed); err != ERROR_SUCCESS) return err;
    Value* old = key->FindValue(name);
    if (!old || old->type != value.type || old->data != value.data) {
      key->SetValue(value);
      changed = true;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                  DWORD* lpcchClass, FILETIME* lpftLastWriteTime) {
  KeyRef ref;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return ref.hive->Read([&](Document& doc, const struct stat& st) {
    Key* key = nullptr;
    if (LONG err = FindBase(doc, ref, key); err != ERROR_SUCCESS) return err;
    if (!key || dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = std::next(key->subkeys.begin(), dwIndex);
    if (LONG err = CopyName(it->second->name, lpName, lpcchName); err != ERROR_SUCCESS) return err;
    if (lpClass && lpcchClass && *lpcchClass > 0) {
      *lpClass = '\0';
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(st.st_mtim);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData) {
  KeyRef ref;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return ref.hive->Read([&](Document& doc, const struct stat&) {
    Key* key = nullptr;
    if (LONG err = FindBase(doc, ref, key); err != ERROR_SUCCESS) return err;
    if (!key || dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = key->values[dwIndex];
    if (LONG err = CopyName(v.name, lpValueName, lpcchValueName); err != ERROR_SUCCESS) return err;
    return CopyOut(v, lpType, lpData, lpcbData);
  });
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName) {
  KeyRef ref;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return ref.hive->Modify([&](Document& doc, bool& changed) {
    Key* key = nullptr;
    if (LONG err = FindBase(doc, ref, key); err != ERROR_SUCCESS) return err;
    changed = key && key->DeleteValue(lpValueName ? lpValueName : "");
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace {

// Deletes the sub-key `lpSubKey` of hKey; `recursive` allows it to have sub-keys of its own.
LONG DeleteKey(HKEY hKey, const char* lpSubKey, bool recursive) {
  KeyRef ref;
  std::vector<std::string> names;
  if (LONG err = Resolve(hKey, ref); err != ERROR_SUCCESS) return err;
  if (LONG err = SplitSubKey(lpSubKey, names); err != ERROR_SUCCESS) return err;
  if (!(ref.access & (KEY_WRITE | DELETE) & ~KEY_READ)) return ERROR_ACCESS_DENIED;
  return ref.hive->Modify([&](Document& doc, bool& changed) {
    Key* base = nullptr;
    if (LONG err = FindBase(doc, ref, base); err != ERROR_SUCCESS) return err;
    if (!base) return ERROR_FILE_NOT_FOUND;
    if (names.empty()) {  // RegDeleteTree(hKey, nullptr): empty the key itself
      if (!recursive) return ERROR_INVALID_PARAMETER;
      changed = !base->values.empty() || !base->subkeys.empty();
      base->values.clear();
      base->subkeys.clear();
      return ERROR_SUCCESS;
    }
    Key* parent = Find(*base, std::vector<std::string>(names.begin(), names.end() - 1));
    Key* target = parent ? parent->FindSubKey(names.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (!recursive && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->subkeys.erase(names.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY hKey, const char* lpSubKey) {
  if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, false);
}

LONG RegDeleteTree(HKEY hKey, const char* lpSubKey) { return DeleteKey(hKey, lpSubKey, true); }

namespace lx {

std::vector<RegistryFileProblem> GetRegistryFileProblems(HKEY hKey) {
  KeyRef ref;
  std::vector<RegistryFileProblem> out;
  if (Resolve(hKey, ref) != ERROR_SUCCESS) return out;
  std::string file = ref.hive->Path();
  ref.hive->Read([&](Document& doc, const struct stat&) {
    for (const auto& p : doc.problems) out.push_back({file, p.line, p.message, p.text});
    return ERROR_SUCCESS;
  });
  return out;
}

void SetRegistryLockWait(std::chrono::milliseconds wait) { reg::LockWait() = wait.count(); }

std::string GetRegistryRefusal() {
  std::lock_guard lock(RefusalMutex());
  return LastRefusal();
}

std::string GetRegistryDirectory() {
  if (const char* dir = std::getenv("LX_REGISTRY_DIR"); dir && *dir) return dir;
  if (const char* root = std::getenv("LX_INSTALL_ROOT"); root && *root) return std::string(root) + "/etc";
  return DefaultInstallRoot() + "/etc";
}

std::string DefaultInstallRoot() { return LX_DEFAULT_INSTALL_ROOT; }

}  // namespace lx
