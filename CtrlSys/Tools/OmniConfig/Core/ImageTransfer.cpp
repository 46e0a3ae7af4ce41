/*
 * Sends an image file to an FTP service and turns image codes and flash results into names,
 * numbers and texts. FtpPut opens the file, measures it and lets curl pull it through ReadChunk,
 * while OnProgress passes the counts on to the caller. Both callbacks share one Upload, which
 * lives on FtpPut's stack for the whole transfer. ImageName, ImageKind and ImageNumber do not
 * check their code, so it has to pass IsImageCode first.
 */
#include "OmniConfig/Core/ImageTransfer.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kLogicBase = 16;
constexpr std::uint32_t kImagesPerKind = 10;
constexpr long kConnectTimeoutMs = 5000;
// A card that takes no data for this long has gone: the transfer fails instead of hanging.
constexpr long kStalledSeconds = 20;

constexpr std::pair<std::uint32_t, const char*> kFlashResults[] = {
    {0, "success"},
    {2, "not enough space available to write the file"},
    {3, "file is not format specified"},
    {4, "file format is not supported"},
    {5, "Invalid code type"},
    {6, "Invalid code number"},
    {7, "Could not delete file"},
    {8, "Filename character format not supported"},
    {9, "file not found"},
    {10, "filename invalid"},
    {11, "error writing file"},
    {12, "file contents invalid"},
};

constexpr std::pair<std::int32_t, const char*> kSocketErrors[] = {
    {10050, " (Network is down.)"},
    {10051, " (Network is unreachable.)"},
    {10052, " (Network dropped connection on reset.)"},
    {10053, " (Software caused connection abort.)"},
    {10054, " (Connection reset by peer.)"},
    {10057, " (Socket is not connected.)"},
};

// The progress counts the file's bytes taken for sending: on the wire a text transfer has a
// carriage return before every line feed, more than the file holds.
struct Upload {
  // Both pointers are borrowed: FtpPut owns the file, and the caller's progress function outlives
  // the blocking transfer.
  std::FILE* file;
  const TransferProgress* progress;
  std::uint64_t size = 0, taken = 0;
};

std::size_t ReadChunk(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& upload = *static_cast<Upload*>(user);
  const std::size_t read = std::fread(buffer, size, count, upload.file);
  // fread counts whole items, so the bytes are items times item size. Returning 0 at the file's
  // end tells curl that the upload is complete.
  upload.taken += read * size;
  return read;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Upload& upload = *static_cast<Upload*>(user);
  // An empty progress function means that nobody watches, and the transfer goes on.
  if (!*upload.progress) return 0;
  // curl aborts on a nonzero return, so the caller's false becomes 1.
  return (*upload.progress)(upload.taken, upload.size) ? 0 : 1;
}

// Escapes a path element for the URL, so that a file name cannot add path elements.
std::string Escaped(CURL* curl, const std::string& text) {
  // curl allocates the escaped text, and curl_free has to release it. "RAM0:" becomes "RAM0%3A".
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())), curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

// Codes 10 to 15 lie between the two ranges and are refused; ImageName alone would turn 12 into
// APP12.
bool IsImageCode(std::uint32_t code) {
  return code < kImagesPerKind || (code >= kLogicBase && code < kLogicBase + kImagesPerKind);
}

// Code 18 gives PLD2, since 18 % 16 is 2.
std::string ImageName(std::uint32_t code) {
  return (code < kLogicBase ? "APP" : "PLD") + std::to_string(code % kLogicBase);
}

std::uint32_t ImageKind(std::uint32_t code) { return code < kLogicBase ? 1 : 2; }

std::uint32_t ImageNumber(std::uint32_t code) { return code % kLogicBase; }

// A path that ends in a slash gives an empty name.
std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FtpPut(const FtpTarget& target, const std::string& localPath, const std::string& directory,
            const std::string& remoteName, const TransferProgress& progress, std::string& error) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(localPath.c_str(), "rb"),
                                                          std::fclose);
  if (!file) {
    error = "Could not open file: \n" + localPath;
    return false;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    error = "Failed to open network connection";
    return false;
  }
  // The length serves only as the progress total; curl is not told it and reads until ReadChunk
  // returns 0. The rewind makes sending start at the first byte.
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::rewind(file.get());
  Upload upload{file.get(), &progress, static_cast<std::uint64_t>(size), 0};
  const std::string url = "ftp://" + target.host + ":" + std::to_string(target.port) + "/" +
                          Escaped(curl.get(), directory) + "/" + Escaped(curl.get(), remoteName);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, target.user.empty() ? "anonymous" : target.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, target.password.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 1L);  // S-records are text: the ASCII type
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  // curl calls the progress function only while NOPROGRESS is 0, so cancelling depends on this
  // line.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &upload);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // The two limits work together: less than 1 byte a second over 20 seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
  // Keeps curl from using signals for its timeouts, which matters when a transfer runs outside the
  // main thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) return true;
  // Only a false from the progress function leads to this result, so a cancel gets its own text
  // instead of a curl error.
  error = result == CURLE_ABORTED_BY_CALLBACK
              ? std::string(kTransferCancelled)
              : std::string("FTP Put failed: ") + curl_easy_strerror(result);
  return false;
}

// The table comes first; a code it lacks, such as 1, falls to the socket error in the status and
// then to the unknown text.
std::string FlashResultText(std::uint32_t code, const CEnetConnLxepStatus& status) {
  for (const auto& [known, text] : kFlashResults) {
    if (known == code) return text;
  }
  if (status.IsError() && status.GetErrorCode() != 0) {
    std::string text = "Socket error number: " + std::to_string(status.GetErrorCode());
    for (const auto& [number, suffix] : kSocketErrors) {
      if (number == status.GetErrorCode()) text += suffix;
    }
    return text;
  }
  return "Unknown Error";
}

}  // namespace lx::omniconfig
