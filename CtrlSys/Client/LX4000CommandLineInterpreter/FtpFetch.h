// Fetching one file by FTP (libcurl), with bounded waits and a bounded size.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace lx::cli {

struct FtpLimits {
  std::chrono::seconds connectTimeout{10};
  std::chrono::seconds totalTimeout{60};
  std::size_t maxBytes = 4u << 20;
};

// The file at `url` ("ftp://host/folder/file"), logged on anonymously; nothing, with the reason
// in *error, when it cannot be had whole within the limits.
std::optional<std::string> FetchByFtp(const std::string& url, const FtpLimits& limits, std::string* error);

}  // namespace lx::cli
