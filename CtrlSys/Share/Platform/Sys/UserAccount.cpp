/*
 * Looks up the account of the process, turns a root process into another account for good, and
 * finds the per-user data folder. TakeAccount goes through steps whose order matters and stops at
 * the first that fails, without undoing the earlier ones.
 */
#include "Platform/Sys/UserAccount.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lx {

std::optional<UserAccount> GetProcessUser() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. The buffer doubles, from 1024 to 2048 and so on, until
    // it has reached 1 MiB; after that the lookup gives up.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return UserAccount{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
  }
}

namespace {

// Makes `numbers` this process's effective and permitted capabilities, and none inheritable.
bool HoldOnly(const std::vector<int>& numbers) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  for (int n : numbers) {
    if (n < 0 || n >= 64) return false;
    // Each of the two words holds 32 capabilities: number 38 lands in data[1] as bit 6. The
    // inheritable masks stay zero.
    data[n / 32].effective |= 1u << (n % 32);
    data[n / 32].permitted |= 1u << (n % 32);
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

bool TakeAccount(const std::string& name, const std::vector<int>& keep, std::string* error) {
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    *error = "no account " + name;
    return false;
  }
  // Copied out now, because entry points to static storage that later account lookups may
  // overwrite.
  const uid_t uid = entry->pw_uid;
  const gid_t gid = entry->pw_gid;
  const std::string home = entry->pw_dir != nullptr ? entry->pw_dir : "/";
  auto fail = [&](const char* what) {
    *error = std::string("cannot take the account ") + name + " (" + what + "): " + std::strerror(errno);
    return false;
  };
  // The groups first: only root may set them, and the uid last, which gives up root for good.
  if (::initgroups(name.c_str(), gid) != 0) return fail("its groups");
  if (::setresgid(gid, gid, gid) != 0) return fail("its group");
  // Capabilities to keep stay permitted across the change of uid, which clears all others.
  if (!keep.empty() && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return fail("keeping capabilities");
  if (::setresuid(uid, uid, uid) != 0) return fail("its uid");
  // The change of uid clears the effective set even with the keep flag on, so capset has to raise
  // the kept capabilities again; it also drops the rest.
  if (!keep.empty() && (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0 || !HoldOnly(keep))) return fail("its capabilities");
  // For an account other than root this call has to fail. Keeping CAP_SETUID would let it succeed,
  // and the function would then return false.
  if (uid != 0 && ::setuid(0) == 0) {
    *error = "took the account " + name + " but could become root again";
    return false;
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("USER", name.c_str(), 1);
  ::setenv("LOGNAME", name.c_str(), 1);
  return true;
}

std::string GetUserAppDataDirectory() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
  const std::optional<UserAccount> user = GetProcessUser();
  if (!user || user->home.empty()) return {};
  // A home of "/" gives "/.local/share", without a doubled slash.
  return user->home + (user->home.back() == '/' ? "" : "/") + ".local/share";
}

}  // namespace lx
