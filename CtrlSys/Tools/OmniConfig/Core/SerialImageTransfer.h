// Moving a firmware image into one flash image of a card over its serial link: the tool feeds
// the file's S-records itself, one request per record (0x41), between the request that opens
// flash writing for the image (0x40) and the one that writes the image and closes it (0x42).
// The file is read and checked by the tools' one S-record reader before anything is sent.
// Every step reports its status text and position, and the caller may cancel between records.
// A failure is shown once (a refused request first shows the link's status text) and stops
// the transfer; the card stays in flash write mode once it has entered it, as no exit request
// follows a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "OmniConfig/Core/CommResults.h"
#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::omniconfig {

enum class ImageOutcome { kDone, kFailed, kCancelled };

// Told the status text and the records sent, out of `range`; false cancels.
using RecordProgress = std::function<bool(const std::string& status, int position, int range)>;

// Where an image goes and who hears of a failure.
struct SerialImageTarget {
  SerialCommLxsp& link;
  lx::lxsp::Address address;
  IMessageSink& messages;
  std::string caption;               // of the messages
  std::uint32_t exitTimeoutMs = 0;   // the card writes the image before it answers the exit
};

// The file at `path` into image `code` (the image names of ImageName).
ImageOutcome WriteImageOverSerial(const SerialImageTarget& target, const std::string& path,
                                  std::uint8_t code, const RecordProgress& progress);

}  // namespace lx::omniconfig
