// Moving a firmware image into one flash image of the card over Ethernet: the file goes by
// FTP into the card's "RAM0:" folder, then one LXEP file command tells the card to write it
// into the image. The FTP transfer reports its progress and can be cancelled; it gives up
// when the card stops taking data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Utilities/Comm/EnetConnectionStatus.h"

namespace lx::omniconfig {

inline constexpr const char* kCardImageFolder = "RAM0:";
inline constexpr std::uint32_t kFileCommandTimeoutMs = 90000;
inline constexpr std::uint16_t kFtpPort = 21;
inline constexpr const char* kTransferCancelled = "Transfer cancelled.";

// Image codes: 0 to 9 the applications APP0 to APP9, 16 to 25 the logic images PLD0 to PLD9.
bool IsImageCode(std::uint32_t code);
std::string ImageName(std::uint32_t code);
// The kind and number the file command carries: kind 1 (application) below 16, else 2.
std::uint32_t ImageKind(std::uint32_t code);
std::uint32_t ImageNumber(std::uint32_t code);

// The FTP service of the card. The card takes anonymous logins: user and password are empty
// unless the operator's settings give them.
struct FtpTarget {
  std::string host;
  std::uint16_t port = kFtpPort;
  std::string user;
  std::string password;
};

// Called as the bytes go out; answering false cancels the transfer.
using TransferProgress = std::function<bool(std::uint64_t sent, std::uint64_t total)>;

// Stores `localPath` under `remoteName` in `directory` of the FTP service. On failure
// `error` says why ("FTP Put failed: ..."; "Transfer cancelled." when the progress said so).
bool FtpPut(const FtpTarget& target, const std::string& localPath, const std::string& directory,
            const std::string& remoteName, const TransferProgress& progress, std::string& error);

// The text for the card's answer to the file command.
std::string FlashResultText(std::uint32_t code, const CEnetConnLxepStatus& status);

// The name part of a path: the text after its last '/'.
std::string FileNamePart(const std::string& path);

}  // namespace lx::omniconfig
