#include "Platform/Acl/PosixAcl.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace lx::acl {

namespace {

constexpr std::size_t kNameBuffer = 16384;

struct AclHandle {
  acl_t acl = nullptr;
  ~AclHandle() {
    if (acl) acl_free(acl);
  }
};

std::optional<Tag> ToTag(acl_tag_t tag) {
  switch (tag) {
    case ACL_USER_OBJ: return Tag::Owner;
    case ACL_USER: return Tag::User;
    case ACL_GROUP_OBJ: return Tag::OwningGroup;
    case ACL_GROUP: return Tag::Group;
    case ACL_MASK: return Tag::Mask;
    case ACL_OTHER: return Tag::Other;
    default: return std::nullopt;
  }
}

acl_tag_t FromTag(Tag tag) {
  switch (tag) {
    case Tag::Owner: return ACL_USER_OBJ;
    case Tag::User: return ACL_USER;
    case Tag::OwningGroup: return ACL_GROUP_OBJ;
    case Tag::Group: return ACL_GROUP;
    case Tag::Mask: return ACL_MASK;
    case Tag::Other: return ACL_OTHER;
  }
  return ACL_UNDEFINED_TAG;
}

int Read(const std::string& path, acl_type_t type, std::vector<Entry>* entries) {
  AclHandle h{acl_get_file(path.c_str(), type)};
  if (!h.acl) return errno;
  acl_entry_t e;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(h.acl, which, &e) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t set;
    if (acl_get_tag_type(e, &tag) != 0 || acl_get_permset(e, &set) != 0) return errno;
    const std::optional<Tag> t = ToTag(tag);
    if (!t) return EINVAL;
    Entry entry{*t, 0, 0};
    if (*t == Tag::User || *t == Tag::Group) {
      void* q = acl_get_qualifier(e);
      if (!q) return errno;
      entry.id = *static_cast<std::uint32_t*>(q);
      acl_free(q);
    }
    entry.perms = (acl_get_perm(set, ACL_READ) == 1 ? kRead : 0) | (acl_get_perm(set, ACL_WRITE) == 1 ? kWrite : 0) |
                  (acl_get_perm(set, ACL_EXECUTE) == 1 ? kExecute : 0);
    entries->push_back(entry);
  }
  return 0;
}

int Build(const std::vector<Entry>& entries, AclHandle* h) {
  h->acl = acl_init(static_cast<int>(entries.size()));
  if (!h->acl) return errno;
  for (const Entry& entry : entries) {
    acl_entry_t e;
    acl_permset_t set;
    if (acl_create_entry(&h->acl, &e) != 0 || acl_set_tag_type(e, FromTag(entry.tag)) != 0 ||
        acl_get_permset(e, &set) != 0 || acl_clear_perms(set) != 0) {
      return errno;
    }
    if ((entry.perms & kRead && acl_add_perm(set, ACL_READ) != 0) ||
        (entry.perms & kWrite && acl_add_perm(set, ACL_WRITE) != 0) ||
        (entry.perms & kExecute && acl_add_perm(set, ACL_EXECUTE) != 0)) {
      return errno;
    }
    if ((entry.tag == Tag::User || entry.tag == Tag::Group) && acl_set_qualifier(e, &entry.id) != 0) return errno;
  }
  // A named entry needs a mask; without one the ACL is the file mode alone.
  bool named = false;
  for (const Entry& entry : entries) named = named || entry.tag == Tag::User || entry.tag == Tag::Group;
  if (named && acl_calc_mask(&h->acl) != 0) return errno;
  return acl_valid(h->acl) == 0 ? 0 : EINVAL;
}

std::vector<Entry> WithoutMask(const std::vector<Entry>& entries) {
  std::vector<Entry> out;
  for (const Entry& e : entries) {
    if (e.tag != Tag::Mask) out.push_back(e);
  }
  return out;
}

}  // namespace

int ReadAcl(const std::string& path, FileAcl* acl) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  *acl = FileAcl{};
  acl->isDirectory = S_ISDIR(st.st_mode);
  if (const int error = Read(path, ACL_TYPE_ACCESS, &acl->access)) return error;
  return acl->isDirectory ? Read(path, ACL_TYPE_DEFAULT, &acl->defaults) : 0;
}

int WriteAcl(const std::string& path, const FileAcl& acl) {
  AclHandle access;
  if (const int error = Build(WithoutMask(acl.access), &access)) return error;
  if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, access.acl) != 0) return errno;
  if (!acl.isDirectory) return 0;
  if (acl.defaults.empty()) return acl_delete_def_file(path.c_str()) == 0 ? 0 : errno;
  AclHandle defaults;
  if (const int error = Build(WithoutMask(acl.defaults), &defaults)) return error;
  return acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, defaults.acl) == 0 ? 0 : errno;
}

std::optional<Entry> LookupAccount(const std::string& name) {
  std::vector<char> buffer(kNameBuffer);
  passwd pw{};
  passwd* user = nullptr;
  if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &user) == 0 && user) {
    return Entry{Tag::User, user->pw_uid, 0};
  }
  group gr{};
  group* found = nullptr;
  if (getgrnam_r(name.c_str(), &gr, buffer.data(), buffer.size(), &found) == 0 && found) {
    return Entry{Tag::Group, found->gr_gid, 0};
  }
  return std::nullopt;
}

std::string AccountName(Tag tag, std::uint32_t id) {
  std::vector<char> buffer(kNameBuffer);
  if (tag == Tag::User || tag == Tag::Owner) {
    passwd pw{};
    passwd* user = nullptr;
    if (getpwuid_r(id, &pw, buffer.data(), buffer.size(), &user) == 0 && user) return user->pw_name;
  } else {
    group gr{};
    group* found = nullptr;
    if (getgrgid_r(id, &gr, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  }
  return std::to_string(id);
}

std::optional<Ownership> FileOwnership(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return Ownership{st.st_uid, st.st_gid};
}

}  // namespace lx::acl
