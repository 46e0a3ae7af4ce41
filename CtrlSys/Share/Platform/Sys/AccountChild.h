// Work a program run as root does in another account's folders, done by a child process that
// has become that account, so that whatever the account planted there (a link, a second name of
// root's file, a FIFO) reaches only what the account itself may.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Sys/SafeFiles.h"

namespace lx {

// The most an account's child hands back. The largest answers taken from one (the values of the
// registry's CONFIG key, the Probel interfaces' ports of the control catalog) are some kilobytes
// on a real controller; an answer past this bound is none a real work gives, and fails the work
// before it holds root's memory.
inline constexpr std::size_t kMostAccountAnswer = std::size_t(4) << 20;

struct AccountWorkEnd {
  enum class How { NotStarted, TimedOut, Failed, Succeeded };
  How how = How::NotStarted;
  std::string answer;  // what the work answered
  std::string error;   // why it was not started, did not end or failed without a word
};

// The longest line of the child's output handed on whole: a longer one goes on in pieces of this
// length, so that output without an end of line never holds root's memory.
inline constexpr std::size_t kMostAccountChildLine = 16384;

// Runs `work` in a child process of `account` (its uid and gid, no other groups; killed when
// this process ends); nothing from the work is a failure, a text its answer (more than
// kMostAccountAnswer bytes fails it). What the child prints on standard output and error goes
// to `line`, a line at a time (at most kMostAccountChildLine bytes). Killed when it has not ended after `limit`.
AccountWorkEnd RunAsAccountChild(const FileOwner& account, std::chrono::milliseconds limit,
                                 const std::function<std::optional<std::string>()>& work,
                                 const std::function<void(const std::string& line)>& line);

}  // namespace lx
