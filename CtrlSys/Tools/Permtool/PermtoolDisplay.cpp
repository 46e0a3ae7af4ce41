#include "PermtoolDisplay.h"

#include <istream>
#include <ostream>

namespace lx::permtool {

namespace {

using acl::Tag;

std::string Qualifier(const acl::Entry& e, const acl::Ownership& owner) {
  switch (e.tag) {
    case Tag::Owner: return "user:" + acl::AccountName(Tag::Owner, owner.uid) + ":";
    case Tag::User: return "user:" + acl::AccountName(Tag::User, e.id) + ":";
    case Tag::OwningGroup: return "group:" + acl::AccountName(Tag::OwningGroup, owner.gid) + ":";
    case Tag::Group: return "group:" + acl::AccountName(Tag::Group, e.id) + ":";
    case Tag::Mask: return "mask:";
    case Tag::Other: return "other:";
  }
  return "";
}

std::string Rights(unsigned perms, std::size_t column) {
  if (perms == (acl::kRead | acl::kExecute)) return "R\n";
  if (perms == (acl::kRead | acl::kWrite | acl::kExecute)) return "F\n";
  if (perms == 0) return "N\n";
  std::string text = "(special access:)\n";
  const std::pair<unsigned, const char*> names[] = {{acl::kRead, "READ"}, {acl::kWrite, "WRITE"}, {acl::kExecute, "EXECUTE"}};
  for (const auto& [bit, name] : names) {
    if (perms & bit) text += std::string(column, ' ') + name + "\n";
  }
  return text;
}

}  // namespace

std::string FormatAcl(const std::string& path, const acl::FileAcl& acl, const acl::Ownership& owner) {
  std::string text = path;
  bool first = true;
  auto add = [&](const acl::Entry& e, bool inherited) {
    std::string line = (first ? std::string() : std::string(path.size(), ' ')) + " " + Qualifier(e, owner);
    if (inherited) line += "(OI)(CI)(IO)";
    // The rights of a special entry line up under its first one.
    const std::size_t column = (first ? path.size() : 0) + line.size();
    text += line + Rights(e.perms, column);
    first = false;
  };
  for (const acl::Entry& e : acl.access) add(e, false);
  for (const acl::Entry& e : acl.defaults) add(e, true);
  return text + "\n";
}

void WritePaged(const std::string& text, std::ostream& out, std::istream& in) {
  // The page ends at the kPageLines-th line feed.
  std::size_t end = std::string::npos;
  for (std::size_t lines = 0, from = 0; lines < kPageLines; ++lines, from = end + 1) {
    end = text.find('\n', from);
    if (end == std::string::npos) break;
  }
  if (end == std::string::npos) {
    out << text << std::flush;
    return;
  }
  out << text.substr(0, end + 1) << "Press ENTER to continue...\n" << std::flush;
  in.get();
  out << text.substr(end + 1) << std::flush;
}

}  // namespace lx::permtool
