/*
 * Turns a status and a lock/protect state into a cell's text and colour. One table drives the
 * text: an entry with a null text means the cell shows its source's name, and a status without an
 * entry gives blanks. Colours come from the lock state first and the kind of route second, and
 * fades move toward them step by step.
 */
#include "CellLook.h"

#include <algorithm>

namespace lx::statusdeck {

namespace {

struct StatusEntry {
  LxStatus status;
  const char* text;  // null: the source's name
};
constexpr StatusEntry kStatusTexts[] = {
    {sLxSuccess, nullptr},
    {sLxTLSuccess, nullptr},
    {sLxTLFanInBreakaway, nullptr},
    {sLxMCPortMasterPointToPoint, nullptr},
    {sLxMCPortMasterReceiveOnly, nullptr},
    {sLxMCPortMasterBroadcast, nullptr},
    {sLxMCPortSlavePointToPoint, nullptr},
    {sLxMCPortSlaveReceiveOnly, nullptr},
    {sLxMCPortSlaveBroadcast, nullptr},
    {sLxRouterOffline, "Offline"},
    {sLxUnknownPortStatus, kUnknownSourceText},
    {sLxInvalidSrc, kUnknownSourceText},
    {sLxTLUnknownSrc, kUnknownSourceText},
    {sLxFreeSrc, "FREE"},
    {sLxEmbedderBypassed, "EmbedOff"},
};

const StatusEntry* Find(LxStatus status) {
  const auto* it = std::find_if(std::begin(kStatusTexts), std::end(kStatusTexts),
                                [status](const StatusEntry& e) { return e.status == status; });
  return it == std::end(kStatusTexts) ? nullptr : it;
}

bool OverTieline(LxStatus status) { return status == sLxTLSuccess || status == sLxTLFanInBreakaway; }

std::optional<Colour> LockProtectColour(LxLockProtRel state) {
  if (state == lprLxLock || state == lprLxPathLock) return kLightRed;
  if (state == lprLxProtect || state == lprLxPathProtect) return kLightYellow;
  return std::nullopt;
}

std::uint8_t Channel(Colour colour, int shift) { return static_cast<std::uint8_t>(colour >> shift); }

// Within 2 of the target it lands exactly on it; otherwise 254 moving to 255 would become 256 and
// wrap to 0.
std::uint8_t Toward(std::uint8_t current, std::uint8_t target) {
  if (current < target) return static_cast<std::uint8_t>(target - current <= 2 ? target : current + 2);
  return static_cast<std::uint8_t>(current - target <= 2 ? target : current - 2);
}

}  // namespace

bool ShowsSourceName(LxStatus status) {
  const StatusEntry* entry = Find(status);
  return entry != nullptr && entry->text == nullptr;
}

std::string StatusText(LxStatus status) {
  const StatusEntry* entry = Find(status);
  return entry != nullptr && entry->text != nullptr ? entry->text : std::string(8, ' ');
}

std::optional<Colour> FadeTarget(LxStatus status, LxLockProtRel lockProtect) {
  // A status with its own text, such as "Offline", starts no fade even on a locked cell;
  // SteadyColour() still gives a colour for it.
  if (!ShowsSourceName(status)) return std::nullopt;
  return SteadyColour(status, lockProtect);
}

Colour SteadyColour(LxStatus status, LxLockProtRel lockProtect) {
  // Lock or protect outranks the route: a locked level reached over a tieline is light red, not
  // light blue.
  return LockProtectColour(lockProtect).value_or(OverTieline(status) ? kLightBlue : kWhite);
}

// The channels move independently. From kFlashGreen to kWhite, green is already 255 while red and
// blue climb from 85, which takes 85 steps.
Colour FadeStep(Colour current, Colour target) {
  return Rgb(Toward(Channel(current, 0), Channel(target, 0)), Toward(Channel(current, 8), Channel(target, 8)),
             Toward(Channel(current, 16), Channel(target, 16)));
}

}  // namespace lx::statusdeck
