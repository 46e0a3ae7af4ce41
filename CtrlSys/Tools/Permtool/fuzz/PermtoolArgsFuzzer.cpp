// Any command line (arguments one a line) parses without a crash; every "user:perm;spec" that
// parses holds rights of the POSIX bits alone, and applying its requests to an ACL keeps the
// ACL's base entries.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PermtoolArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> arguments;
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  const auto args = lx::permtool::ParseArguments(arguments);
  if (!args) return 0;
  using lx::acl::Entry;
  using lx::acl::Tag;
  std::vector<lx::permtool::Request> requests;
  std::uint32_t id = 1;
  for (const auto& user : args->users) {
    const auto access = lx::permtool::ParseUserAndAccess(user.text);
    if (!access) continue;
    if (access->perm > 7 || access->spec > 7) std::abort();
    requests.push_back({user.kind, Entry{id % 2 ? Tag::User : Tag::Group, id / 2, 0}, *access});
    ++id;
  }
  lx::acl::FileAcl old;
  old.isDirectory = args->tree;
  old.access = {{Tag::Owner, 0, 6}, {Tag::OwningGroup, 0, 4}, {Tag::Other, 0, 4}};
  const lx::acl::FileAcl after = lx::permtool::ApplyRequests(old, requests, args->mode);
  for (const Entry& base : old.access) {
    bool kept = false;
    for (const Entry& e : after.access) kept = kept || e == base;
    if (!kept) std::abort();
  }
  return 0;
}
