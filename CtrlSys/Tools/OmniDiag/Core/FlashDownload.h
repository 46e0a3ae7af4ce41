// The download of one S-record file (a text file, one record a line, read and checked by the
// tools' one S-record reader, Utilities/Comm/SRecords.h) into the control card's flash for one
// component: enter flash write mode, the first record in the text-line form the card accepts,
// the others in that form, leave flash write mode. A file with a line that is no sound record
// is refused before anything is sent. Every step reports its status
// text and progress, and the caller may cancel between records; a failure is shown and stops
// the download (the card stays in flash write mode once it has entered it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

// "Diag Appl", "Mtrx Appl", "Comm Appl", "PLD0".."PLD2".
std::string FlashComponentName(std::uint8_t component);

enum class FlashOutcome { kDone, kFailed, kCancelled };

// Told the status text and the progress (position within 0 .. range); false cancels.
using FlashProgress = std::function<bool(const std::string& status, int position, int range)>;

FlashOutcome DownloadFlashFile(DiagnosticCommPort& port, IMessageSink& sink,
                               const std::string& path, std::uint8_t component,
                               const FlashProgress& progress);

// A card numbered 209, or unknown, needs the PLD and matrix code loaded together: true when
// the PLD 0 row is offered and only one of the two files is given.
bool NeedsPldWithMatrixWarning(bool pld0Offered, int cardNumber, bool pld0Given,
                               bool matrixGiven);

}  // namespace lx::omnidiag
