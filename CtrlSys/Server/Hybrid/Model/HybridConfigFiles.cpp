/*
 * Fills a HybridPortModel from two line-based text files, in which the first word of a line
 * selects its meaning and unknown words are skipped. The cards file has to be read first: its
 * frame line declares the dimensions, and its sections build the ports slot by slot, with invalid
 * ports for slots that have no usable card. The ports file then looks up those ports and sets
 * their flags, ties and core maps, along with a few settings. Most bad lines are logged and passed
 * over; in the cards file an unknown frame type or a bad section line ends the read with false.
 * The functions at the end find the files by the port number of the model's logger.
 */
#include "HybridConfigFiles.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "Platform/Paths/InstallPaths.h"

namespace lx::hybrid {
namespace {

// Prefix of the messages written through Warn and Note, and of some that are logged directly.
constexpr const char* kPortFile = "ReadInHybridPortConfigFile: ";
// Stands in for a card type that is missing or unreadable. A line that literally says 255 is
// treated the same way.
constexpr std::uint32_t kUnknownCardType = 255;

// Runs of blanks count as one separator, and a carriage return is a blank too, so files with
// Windows line ends give the same words. A blank line gives an empty list, which callers must
// check before they look at word 0.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      // Also brings the string back to a known empty state after the move above.
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no separator behind it, since getline removes the line end.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The decimal number of word i; `fallback` when the word is missing or is no number.
std::uint32_t NumberAt(const std::vector<std::string>& words, std::size_t i, std::uint32_t fallback) {
  if (i >= words.size()) return fallback;
  std::uint32_t value = 0;
  const std::string& w = words[i];
  // Parsing stops at the first character that is no digit, so "12ab" gives 12. A minus sign or a
  // number too large for 32 bits gives the fallback.
  const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value);
  return error == std::errc() ? value : fallback;
}

std::string Text(std::uint32_t v) { return std::to_string(v); }

// A log line made of its parts in one allocation, for the lines logged once per card slot.
std::string Line(std::initializer_list<std::string_view> parts) {
  // Adds up the sizes first, so that the appends below need no further allocation. The parts are
  // only views: temporaries passed in live until the end of the calling expression, which is long
  // enough because the result is a copy.
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string line;
  line.reserve(size);
  for (const std::string_view part : parts) line += part;
  return line;
}

// Reads one cards file: the frame lines, and the sections of card lines that follow them.
class CardsFileReader {
 public:
  // The stream and the model are held by reference and must outlive the reader; the file name is
  // copied and serves only the log messages.
  CardsFileReader(std::istream& in, std::string fileName, HybridPortModel& model)
      : m_in(in), m_file(std::move(fileName)), m_model(model), m_log(model.Logger()) {}

  // Handles the F and S lines only. A section line consumes its own card lines from the same
  // stream before control comes back here, so a C or END seen at this level lies outside a section
  // and is ignored.
  bool Read() {
    for (auto w : {kStdInputPorts, kStdOutputPorts, kHybridInputPorts, kHybridOutputPorts, kMadiInputPorts,
                   kMadiOutputPorts}) {
      m_model.config[w] = 0;
    }
    std::string line;
    while (std::getline(m_in, line)) {
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      if (words[0] == "F" && !FrameLine(words)) return false;
      if (words[0] == "S" && !SectionLine(words)) return false;
    }
    // No frame line was found, for example in an empty file, so no ports were built.
    if (!m_dimensions) return false;
    m_log.LogWithPort(kSystemEvents, "Success reading in card config file");
    return true;
  }

 private:
  // Only the first frame line declares dimensions. Later ones are logged and still raise m_frame,
  // which goes into the cards built after them; they do not end the read. A missing type reads as
  // 0.
  bool FrameLine(const std::vector<std::string>& words) {
    ++m_frame;
    const std::uint32_t type = NumberAt(words, 1, 0);
    const std::string port = Text(m_log.Port());
    if (m_dimensions) {
      // Type 3433 is the one type for which a second frame line is expected.
      if (m_frame == 2 && m_model.frameType == 3433 && type == 3433) {
        m_log.LogWithPort(kSystemEvents, "Frame ID: " + port + " Second Frame Found!");
      } else {
        m_log.LogWithPort(kErrors, "Frame ID: " + port + " Unexpected Frame num: " + Text(m_frame) + " in " + m_file +
                                       ", type: " + Text(type));
      }
      return true;
    }
    m_log.LogWithPort(kSystemEvents,
                      "Frame ID: " + port + " Frame num: " + Text(m_frame) + " is type: " + Text(type));
    m_dimensions = FindFrameDimensions(type);
    if (!m_dimensions) {
      m_log.LogWithPort(kErrors, "Unknown Frame Type of " + Text(type) + " for port " + port + " in file " + m_file);
      return false;
    }
    m_model.DeclareFrame(*m_dimensions);
    return true;
  }

  // Needs a frame line before it, because the number of slots in a section comes from the frame's
  // dimensions.
  bool SectionLine(const std::vector<std::string>& words) {
    if (!m_dimensions) {
      m_log.LogWithPort(kErrors, "Encountered Section Type definition without Frame Type declaration in " + m_file);
      return false;
    }
    const std::string kind = words.size() > 1 ? words[1] : "";
    if (kind != "IN" && kind != "OUT") {
      m_log.LogWithPort(kErrors, "UNKNOWN SECTION Type for router: " + Text(m_log.Port()) + " in file: " + m_file);
      return false;
    }
    m_input = kind == "IN";
    m_log.LogWithPort(kSystemEvents, m_input ? "Discovered INPUT section!" : "Discovered OUTPUT section!");
    // Returns after the section's END line, once its slots are used up, or at the end of the file.
    ReadSection();
    return true;
  }

  std::uint32_t Side() const { return m_input ? kInputSide : kOutputSide; }
  const char* SideText() const { return m_input ? "INPUT" : "OUTPUT"; }
  // Looks at bit 32 alone: positions 0 to 31 are the upper half and 32 to 63 the lower.
  static const char* Half(std::uint32_t position) { return (position & 32) ? "LOWER" : "UPPER"; }
  // The frame number is not part of this mapping, so the same slot in two frames has the same
  // internal slot.
  std::uint32_t Internal(std::uint32_t slot) const { return SlotToInternalSlot(m_model.frameType, slot, Side()); }
  std::string SlotText(std::uint32_t halfPosition, std::uint32_t slot) const {
    return Line({Half(halfPosition), " Slot = ", Text(slot), " internal slot(", Text(Internal(slot)), ")"});
  }

  // Walks one section of one frame. m_handled counts card lines together with slots filled in as
  // missing. With 4 slots, "C 1" and "C 4" give 1, then 2 for the line and 4 after slots 2 and 3
  // are filled, so the loop ends without reading END; Read then skips that line.
  void ReadSection() {
    const std::uint32_t cards = m_input ? m_dimensions->inputCards : m_dimensions->outputCards;
    // The dimensions count the cards of all frames together, while a section describes a single
    // frame.
    m_max = cards / m_dimensions->frames;
    m_handled = 0;
    m_lastSlot = 0;
    std::string line;
    while (m_handled < m_max && std::getline(m_in, line)) {
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      if (words[0] == "C") {
        CardLine(NumberAt(words, 1, 0), NumberAt(words, 2, kUnknownCardType));
      } else if (words[0] == "END") {
        // Fills the slots after the last card: with 4 slots and cards up to 2, slots 3 and 4
        // become missing.
        for (std::uint32_t slot = m_lastSlot + 1; slot <= m_max; ++slot) BuildMissing(slot, false);
        return;
      }
    }
  }

  // Builds one card and, before it, the slots the file jumped over. A rejected slot number still
  // counts as handled but builds nothing.
  void CardLine(std::uint32_t slot, std::uint32_t type) {
    ++m_handled;
    if (slot == 0 || slot > m_max) {  // slot 0 names no card: rejected like a slot beyond the frame
      m_log.LogWithPort(kWarnings, m_input ? "Slot Number: " + Text(slot) + " is greater than max num of input cards: " +
                                                 Text(m_max)
                                           : "Slot Number = " + Text(slot) +
                                                 " and max num of output cards per frame = " + Text(m_max));
      return;
    }
    // A card in slot 4 after one in slot 1 first builds 2 and 3 as missing. A slot lower than the
    // last one makes this loop do nothing.
    for (std::uint32_t missing = m_lastSlot + 1; missing < slot; ++missing) BuildMissing(missing, true);
    // Taking the maximum keeps a card listed out of order from moving the mark back, which would
    // make later slots be built as missing again.
    m_lastSlot = std::max(m_lastSlot, slot);
    const std::uint32_t internal = Internal(slot);
    if (type != kUnknownCardType) {
      m_log.LogWithPort(kSystemEvents,
                        std::string(SideText()) + " Card Type: " + Text(type) + " for " + SlotText(slot, slot));
    }
    // The type is recorded even when it is unknown or unsupported, unlike for slots that have no
    // card line.
    m_model.cardMap[CardKey(internal)] = static_cast<std::int32_t>(type);
    const CardBuild build = CardBuildOf(type, slot);
    m_model.BuildCard(build, m_frame, internal, Side());
    // Unusable cards were already counted as bad in CardBuildOf, so they stay out of the found
    // count.
    if (build != CardBuild::kMissing) ++m_model.config[m_input ? kInputCardsFound : kOutputCardsFound];
  }

  // Internal slots 1 to 64 map to 0 to 63, and outputs are moved up by kOutputSide. The second
  // frame of type 3433 adds 128, as its internal slots equal those of the first: input slot 1
  // gives key 0 in one frame and 128 in the other.
  std::uint32_t CardKey(std::uint32_t internal) const {
    std::uint32_t key = (internal - 1) % 64 + (m_input ? 0 : kOutputSide);
    if (m_model.frameType == 3433 && m_frame > 1) key += 128;
    return key;
  }

  // Chooses what to build and counts the card under its type for the current side. Types without a
  // case, MADI_TWO among them, count as bad and are built as missing, so their slot still gets
  // ports. The slot is used for the log text only.
  CardBuild CardBuildOf(std::uint32_t type, std::uint32_t slot) {
    const auto count = [this](FrameConfigWord in, FrameConfigWord out) { ++m_model.config[m_input ? in : out]; };
    switch (type) {
      case STANDARD: count(kStdInputCards, kStdOutputCards); return CardBuild::kStandard;
      case MADI_ONE: count(kMadiInputCards, kMadiOutputCards); return CardBuild::kMadiOne;
      case HYBRID: count(kHybridInputCards, kHybridOutputCards); return CardBuild::kHybrid;
      default: break;
    }
    count(kBadInputCards, kBadOutputCards);
    const std::string what = type == MADI_TWO ? "MADI-2 Not Supported Yet!"
                             : type == kUnknownCardType ? "UNKNOWN"
                                                        : "Not Enumerated";
    if (!m_input && type == MADI_TWO) {
      m_log.LogWithPort(kWarnings, "ReadInHybridCardsConfigFile: Found MADI-2 Output Card - Not supported yet!");
    } else {
      m_log.LogWithPort(kWarnings, std::string("ReadInHybridCardsConfigFile: ") +
                                       (m_input ? "Undefined INPUT" : "undefined OUTPUT") + " card type: " + what +
                                       " for " + SlotText(slot - 1, slot));
    }
    return CardBuild::kMissing;
  }

  // A slot without a usable card line: invalid ports in the slot's place.
  void BuildMissing(std::uint32_t slot, bool beforeCard) {
    // Counts towards the section's limit like a card line, which is what lets ReadSection stop
    // once all slots are accounted for.
    ++m_handled;
    ++m_model.config[m_input ? kBadInputCards : kBadOutputCards];
    // Only a gap in front of an input card is a warning; output gaps and slots left over at END
    // are logged as errors.
    if (m_input && beforeCard) {
      m_log.LogWithPort(kWarnings, Line({"Frame: ", Text(m_frame), ": INPUT Card Missing or Incorrect Format at ",
                                         SlotText(slot, slot)}));
    } else {
      m_log.LogWithPort(kErrors, Line({SideText(), " Card Missing or Incorrect Format for ", SlotText(slot, slot)}));
    }
    m_model.BuildCard(CardBuild::kMissing, m_frame, Internal(slot), Side());
  }

  std::istream& m_in;
  const std::string m_file;
  HybridPortModel& m_model;
  const HybridLogger& m_log;
  // Stays empty until a known frame type is read, and so also tells whether a frame line has been
  // accepted.
  std::optional<FrameDimensions> m_dimensions;
  // Number of frame lines seen so far, so the first frame is 1.
  std::uint32_t m_frame = 0;
  bool m_input = true;
  std::uint32_t m_max = 0;
  std::uint32_t m_handled = 0;
  // Highest slot accepted in the current section; 0 before the first card, so that filling starts
  // at slot 1.
  std::uint32_t m_lastSlot = 0;
};

// Reads one ports file into a model built from its cards file.
class PortsFileReader {
 public:
  explicit PortsFileReader(HybridPortModel& model) : m_model(model), m_log(model.Logger()) {}

  // The result tells only whether an OUT line was present, even a faulty one. A file with nothing
  // but CHANNELS 16 gives false although the setting is applied.
  bool Read(std::istream& in) {
    bool sawOutputLine = false;
    std::string line;
    while (std::getline(in, line)) {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "OUT") {
        sawOutputLine = true;
        // Missing numbers read as 0, which the port checks further down report.
        OutputLine(NumberAt(w, 1, 0), NumberAt(w, 2, 0), NumberAt(w, 3, 0));
      } else if (w[0] == "IN") {
        InputLine(NumberAt(w, 1, 0), NumberAt(w, 2, 0), NumberAt(w, 3, 0));
      } else if (w[0] == "TL" || w[0] == "VO" || w[0] == "EO" || w[0] == "FEO") {
        // FEO is handled as EO, so DesignationLine sees just three keywords.
        DesignationLine(w[0] == "FEO" ? "EO" : w[0], w.size() > 1 ? w[1] : "", NumberAt(w, 2, 0));
      } else if (w[0] == "CHANNELS") {
        ChannelsLine(NumberAt(w, 1, 0));
      } else if (w[0] == "USE_EFFECTIVE_STATUS") {
        const std::string word = w.size() > 1 ? w[1] : "";
        // Only the three listed spellings switch it off; a missing or different word means YES.
        m_model.useEffectiveStatus = !(word == "NO" || word == "No" || word == "no");
        Warn(std::string("USE_EFFECTIVE_STATUS has been set to ") + (m_model.useEffectiveStatus ? "YES" : "NO"));
      }
    }
    return sawOutputLine;
  }

 private:
  void Warn(const std::string& text) const { m_log.LogWithPort(kWarnings, kPortFile + text); }
  void Note(const std::string& text) const { m_log.LogWithPort(kSystemEvents, kPortFile + text); }
  static std::string Bracket(std::uint32_t v) { return "[" + Text(v) + "]"; }
  static bool IsValid(std::int32_t kind) { return kind != kInvalidKind; }

  // The checks an OUT and an IN line share on the port paired with them; false ends the line.
  bool TiedToUsable(std::uint32_t tiedTo, std::size_t otherSideCount, bool otherValid) const {
    if (tiedTo == 0) {
      m_log.LogWithPort(kWarnings, "Port not 'Tied-To' another port - INVALID!");
      return false;
    }
    if (tiedTo > otherSideCount) {
      Warn("Tied-To Port " + Bracket(tiedTo) + " Out of range!");
      return false;
    }
    if (!otherValid) {
      Warn("Tied-To Port " + Bracket(tiedTo) + " Invalid!");
      return false;
    }
    return true;
  }

  // "OUT 3 2 5" names output 3, special value 2 and input 5. Flags and tie are stored before the
  // checks, so they remain on the port even when the line is turned down later; only an accepted
  // line adds an entry to a core map.
  void OutputLine(std::uint32_t port, std::uint32_t special, std::uint32_t tiedTo) {
    HSDestPort* out = m_model.DestPort(port);
    if (!out) return Warn("Output Port " + Bracket(port) + " Out of range!");
    out->flags = static_cast<std::int32_t>(special);
    out->tiedTo = tiedTo;
    if (!IsValid(out->kind)) return Warn("Output Port " + Bracket(port) + " Invalid!");
    const HSSourcePort* in = m_model.SourcePort(tiedTo);
    if (!TiedToUsable(tiedTo, m_model.inputPorts.size(), in && IsValid(in->kind))) return;
    // Only the core bits select the case; other bits in the special value stay in the flags
    // without affecting it.
    switch (special & HSF_CORE) {
      case HSF_REEMBEDDER: {
        if (out->kind != HYBRID) return Warn("Wrong type of port " + Bracket(port) + " for embedder output - needs to be Hybrid!");
        if (in->kind != STANDARD) {
          return Warn("Wrong type of port " + Bracket(tiedTo) + " for embedder 'Tied To' - needs to be STANDARD!");
        }
        // A snapshot of the sources the output has at this moment: its video source and at most
        // kChannelsPerPort audio sources, fewer if the port has fewer.
        ReEmbedderSources sources{out->videoSource, {}};
        for (std::size_t i = 0; i < kChannelsPerPort && i < out->audio.size(); ++i) {
          sources.audio.push_back(out->audio[i].source);
        }
        m_model.reEmbedders.emplace(port, sources);
        return Note("Added port " + Bracket(port) + " tied to " + Bracket(tiedTo) + " to ReEmbedder Map.");
      }
      case HSF_DISEMBEDDER:
        if (out->kind != STANDARD) return Warn("Wrong type of port " + Bracket(port) + " for disembedder output - needs to be Standard!");
        if (in->kind != HYBRID) {
          return Warn("Wrong type of port " + Bracket(tiedTo) + " for disembedder 'Tied To' - needs to be Hybrid!");
        }
        // The model's free source cannot feed a core unit, so the port loses its flags and gets no
        // map entry.
        if (tiedTo == m_model.freeSource) {
          out->flags = 0;
          return m_log.LogWithPort(kErrors, std::string(kPortFile) + "Core Disembedder:" + Text(port) +
                                                " TiedTo FreeSource:" + Text(tiedTo) + " CANNOT be used. IGNORING");
        }
        m_model.disembedders.emplace(port, out->videoSource);
        return Note("Added port " + Bracket(port) + " tied to " + Bracket(tiedTo) + " to DisEmbedder Map.");
      default:
        return m_log.LogWithPort(kWarnings, "Missing 'Special' designation!");
    }
  }

  // Checks the input end of a core tie and stores its flags; it adds nothing to the core maps,
  // which are filled from OUT lines. A wrong port type is only warned about here, and the
  // comparison with the output still follows.
  void InputLine(std::uint32_t port, std::uint32_t special, std::uint32_t tiedTo) {
    HSSourcePort* in = m_model.SourcePort(port);
    if (!in) return Warn("Input Port " + Bracket(port) + " Out of range!");
    in->flags = static_cast<std::int32_t>(special);
    in->tiedTo = tiedTo;
    // Tested before the port's validity, so the flags are cleared and the error is logged whatever
    // kind the port has.
    if (port == m_model.freeSource) {
      in->flags = 0;
      return m_log.LogWithPort(kErrors, std::string(kPortFile) + "Core Disembedder Input Port " + Bracket(port) +
                                            " is FreeSource. CANNOT be used. IGNORING");
    }
    if (!IsValid(in->kind)) return Warn("Input Port " + Bracket(port) + " Invalid!");
    const HSDestPort* out = m_model.DestPort(tiedTo);
    if (!TiedToUsable(tiedTo, m_model.outputPorts.size(), out && IsValid(out->kind))) return;
    switch (special & HSF_CORE) {
      case HSF_DISEMBEDDER:
        if (in->kind != HYBRID) Warn("Wrong type of port " + Bracket(port) + " for disembedder input - needs to be Hybrid!");
        break;
      case HSF_REEMBEDDER:
        if (in->kind != STANDARD) Warn("Wrong type of port " + Bracket(port) + " for embedder input - needs to be Standard!");
        break;
      default:
        m_log.LogWithPort(kWarnings, "Missing 'Special' designation!");
        break;
    }
    // The two ends must name each other. After "OUT 3 2 5", "IN 5 2 3" matches, while "IN 6 2 3"
    // warns because output 3 is tied to 5. The OUT line therefore has to come before its IN line.
    if (out->tiedTo != port) {
      m_log.LogWithPort(kWarnings, "ReadInHybridPortConfigFile:Port" + Bracket(port) + " doesn't match OutputPort" +
                                       Bracket(tiedTo) + ".TiedTo" + Bracket(out->tiedTo) + "-Check File!");
    }
  }

  // Adds one designation bit to a port. It has to follow the port's own OUT or IN line, because
  // that line assigns the flags as a whole and would drop a bit set earlier. Direction words are
  // matched in capitals only.
  void DesignationLine(const std::string& keyword, const std::string& direction, std::uint32_t port) {
    const bool sourcesOnly = keyword == "EO";
    const bool input = direction == "IN";
    if (!input && !(direction == "OUT")) {
      return Warn(keyword + (sourcesOnly ? " Type Lacking Direction (IN)" : " Type Lacking Direction (IN or OUT)"));
    }
    if (sourcesOnly && !input) {
      // EO applies to sources, so an output is refused either way; the lookup only chooses between
      // the two messages.
      return Warn(m_model.DestPort(port) ? "EO 'Output' Port " + Bracket(port) + " not valid entry! -only srcs!"
                                         : "EO Output Port " + Bracket(port) + " Out of range!");
    }
    const std::int32_t bit = keyword == "TL" ? HSF_TL : keyword == "VO" ? HSF_VO : HSF_EO;
    const std::string what = keyword + (input ? " Input Port " : " Output Port ") + Bracket(port);
    // Stays null when the port is out of range, which is how the two directions share the checks
    // below.
    std::int32_t* flags = nullptr;
    std::int32_t kind = kInvalidKind;
    if (input) {
      if (HSSourcePort* p = m_model.SourcePort(port)) flags = &p->flags, kind = p->kind;
    } else if (HSDestPort* p = m_model.DestPort(port)) {
      flags = &p->flags, kind = p->kind;
    }
    if (!flags) return Warn(what + " Out of range!");
    *flags |= bit;
    // The bit is already set at this point; an invalid port gets the warning in place of the
    // success note.
    if (!IsValid(kind)) return Warn(what + " Invalid!");
    Note(what + " Set");
  }

  // A count outside the range, or a missing one, which reads as 0, changes nothing in the model.
  void ChannelsLine(std::uint32_t n) {
    if (n < 1 || n > kChannelsPerPort) {
      return Warn("CHANNELS value not valid(1-16): " + Text(n) + " -Using Default:16");
    }
    // The count is kept both as a member and as a configuration word, and the two must stay equal.
    m_model.configuredChannels = n;
    m_model.config[kConfiguredChannels] = n;
    Note("CHANNELS set to: " + Text(n) + " (default = 16)");
  }

  HybridPortModel& m_model;
  const HybridLogger& m_log;
};

// Opens the file and hands the stream to the given reader. A file that cannot be opened is logged
// and gives false, the same result as contents the reader turns down, so callers cannot tell the
// two apart by the result.
template <typename ReadFn>
bool ReadNamedFile(HybridPortModel& model, const std::string& fileName, ReadFn read) {
  const std::optional<std::string> path = HybridConfigFilePath(fileName);
  std::ifstream in;
  if (path) in.open(*path);
  if (!in) {
    model.Logger().Log(kErrors, Text(model.Logger().Port()) + "Unable to open file, " + path.value_or(fileName) + "!");
    return false;
  }
  return read(in);
}

}  // namespace

// Port 4100 gives HybridCards_4100.cfg, so routers on different ports have separate files.
std::string HybridCardsFileName(std::uint32_t listenPort) { return "HybridCards_" + Text(listenPort) + ".cfg"; }
std::string HybridPortsFileName(std::uint32_t listenPort) { return "HybridPorts_" + Text(listenPort) + ".cfg"; }

// The files are named by a Windows path, which ToLinuxPath turns into the local one; an empty
// result is passed on to the caller.
std::optional<std::string> HybridConfigFilePath(const std::string& fileName) {
  return ToLinuxPath("C:\\quorvex\\" + fileName);
}

// Works on any stream, which lets cards be read from memory; the file name appears only in log
// messages.
bool ReadHybridCardsFile(std::istream& in, const std::string& fileName, HybridPortModel& model) {
  return CardsFileReader(in, fileName, model).Read();
}

bool ReadHybridPortsFile(std::istream& in, HybridPortModel& model) { return PortsFileReader(model).Read(in); }

// The model's logger must already carry the router's port, since the file name is made from it.
bool ReadInHybridCardsConfigFile(HybridPortModel& model) {
  const std::string name = HybridCardsFileName(model.Logger().Port());
  return ReadNamedFile(model, name, [&](std::istream& in) { return ReadHybridCardsFile(in, name, model); });
}

// Call it after the cards file has been read: the lines here refer to ports by number, and a port
// that has not been built is reported as out of range.
bool ReadInHybridPortConfigFile(HybridPortModel& model) {
  return ReadNamedFile(model, HybridPortsFileName(model.Logger().Port()),
                       [&](std::istream& in) { return ReadHybridPortsFile(in, model); });
}

}  // namespace lx::hybrid
