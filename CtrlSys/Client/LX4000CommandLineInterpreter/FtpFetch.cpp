#include "LX4000CommandLineInterpreter/FtpFetch.h"

#include <curl/curl.h>

namespace lx::cli {

namespace {

struct Download {
  std::string data;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
};

std::size_t Append(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t n = size * count;
  if (download->data.size() + n > download->maxBytes) {
    download->tooLarge = true;
    return 0;  // ends the transfer
  }
  download->data.append(bytes, n);
  return n;
}

// libcurl's process-wide set-up, once, before the first transfer.
void InitialiseCurl() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

}  // namespace

std::optional<std::string> FetchByFtp(const std::string& url, const FtpLimits& limits, std::string* error) {
  InitialiseCurl();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    *error = "libcurl could not start a transfer";
    return std::nullopt;
  }
  Download download;
  download.maxBytes = limits.maxBytes;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limits.totalTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (download.tooLarge) {
    *error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return std::nullopt;
  }
  if (result != CURLE_OK) {
    *error = curl_easy_strerror(result);
    return std::nullopt;
  }
  return std::move(download.data);
}

}  // namespace lx::cli
