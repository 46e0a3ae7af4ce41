// Work run by a test as another account of the host, in a child process that gave up root for
// it, as a program of that account would run: for what an operator or a stranger can read, write
// or reach.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace lx::testing {

struct AsAccountResult {
  static constexpr int kNotTaken = 125;  // the code of a child that could not take the account
  // What `work` returned, kNotTaken, or -1 where the child did not end by itself.
  int code = -1;
  std::string output;  // what the child wrote on the descriptors it was asked to give back
};

// Runs `work` in a child process of `uid` and `gid` (no supplementary groups) and waits for it;
// what the child writes on `captured` (of 1 and 2) is gathered, its other output left as it is.
AsAccountResult RunAsAccount(uid_t uid, gid_t gid, const std::function<int()>& work,
                             std::initializer_list<int> captured = {});

}  // namespace lx::testing
