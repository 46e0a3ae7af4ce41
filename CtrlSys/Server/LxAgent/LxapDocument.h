// The agent protocol's documents: one small XML text per UDP datagram, no escaping, no
// attributes. Readers of requests and the writer of replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utilities/Core/XmlParser.h"

namespace lx::agent::lxap {

inline constexpr std::uint16_t kPort = 6556;
// Datagrams are taken up to this size; a reply must fit in one byte less.
inline constexpr std::size_t kMaxDatagram = 33792;
inline constexpr std::size_t kMaxReply = kMaxDatagram - 1;

// The leading decimal integer of a text (blanks skipped, optional sign), 0 when there is none;
// values beyond 32 bits stop at the 32-bit limits.
std::int32_t ReadInteger(std::string_view text);

// The text of the n-th child of that name (counting from 1), or "".
std::string ChildText(const CXmlParseNode& element, const std::string& name, int n = 1);
// The texts of every child of that name, in document order.
std::vector<std::string> ChildTexts(const CXmlParseNode& element, const std::string& name);
// The child elements of that name, in document order.
std::vector<const CXmlParseNode*> Children(const CXmlParseNode& element, const std::string& name);

// Decodes one datagram (the text ends at its first NUL) and calls `onOpcode` for every element
// whose name is in `opcodes`, wherever it stands, parents before children.
void DecodeDatagram(std::string_view datagram, const std::vector<std::string>& opcodes,
                    const std::function<void(const CXmlParseNode&)>& onOpcode);

// Builds a reply document: the declaration, the LXAP root and one opcode element.
class Document {
 public:
  explicit Document(std::string opcode) : m_opcode(std::move(opcode)) {}

  Document& Add(const std::string& name, const std::string& text);
  // A child holding children of its own ({name, text} pairs).
  Document& AddGroup(const std::string& name, const std::vector<std::pair<std::string, std::string>>& children);
  // The opcode element's content as bare text instead of children.
  Document& SetText(std::string text);

  std::string Text() const;
  // Whether the document with one more group of these children would still fit one datagram.
  bool FitsWith(const std::string& name, const std::vector<std::pair<std::string, std::string>>& children) const;

 private:
  std::string m_opcode;
  std::string m_content;
};

}  // namespace lx::agent::lxap
