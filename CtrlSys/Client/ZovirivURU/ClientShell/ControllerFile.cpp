/*
 * Reads controller files through a protocol client, either the caller's or one made for a single
 * fetch.
 */
#include "ControllerFile.h"

#include "Platform/Text/TextCodec.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::client {

bool GetControllerFile(CEECPProtocolClient& client, const std::string& path, std::vector<std::uint8_t>& bytes) {
  return client.GetFile(Utf8ToLatin1(path), bytes);
}

std::string FetchControllerFile(const std::string& path) {
  CEECPProtocolClient client(true);
  std::vector<std::uint8_t> bytes;
  // An empty file gives the same empty string as a failed read.
  if (!GetControllerFile(client, path, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace lx::client
