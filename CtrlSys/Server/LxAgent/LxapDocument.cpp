#include "Server/LxAgent/LxapDocument.h"

#include <cctype>
#include <limits>
#include <map>

namespace lx::agent::lxap {

namespace {

constexpr const char* kDeclaration = "<?xml VERSION=\"1.0\"?>";
constexpr const char* kRoot = "LXAP";

std::string Element(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

std::string Group(const std::string& name, const std::vector<std::pair<std::string, std::string>>& children) {
  std::string content;
  for (const auto& [child, text] : children) content += Element(child, text);
  return Element(name, content);
}

// Calls the opcode callback for registered elements.
class OpcodeCallback final : public CXmlNodeCallback {
 public:
  explicit OpcodeCallback(const std::function<void(const CXmlParseNode&)>& onOpcode) : m_onOpcode(onOpcode) {}
  void OnXmlNode(const CXmlParseNode& node) override { m_onOpcode(node); }

 private:
  const std::function<void(const CXmlParseNode&)>& m_onOpcode;
};

}  // namespace

std::int32_t ReadInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = std::min(value * 10 + (text[at] - '0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::vector<const CXmlParseNode*> Children(const CXmlParseNode& element, const std::string& name) {
  std::vector<const CXmlParseNode*> found;
  const auto [first, last] = element.GetChildren().equal_range(name);
  for (auto it = first; it != last; ++it) found.push_back(it->second.get());
  return found;
}

std::string ChildText(const CXmlParseNode& element, const std::string& name, int n) {
  const std::vector<const CXmlParseNode*> found = Children(element, name);
  return n >= 1 && static_cast<std::size_t>(n) <= found.size() ? found[n - 1]->GetText() : std::string();
}

std::vector<std::string> ChildTexts(const CXmlParseNode& element, const std::string& name) {
  std::vector<std::string> texts;
  for (const CXmlParseNode* child : Children(element, name)) texts.push_back(child->GetText());
  return texts;
}

void DecodeDatagram(std::string_view datagram, const std::vector<std::string>& opcodes,
                    const std::function<void(const CXmlParseNode&)>& onOpcode) {
  const std::string_view text = datagram.substr(0, std::min(datagram.find('\0'), kMaxDatagram));
  OpcodeCallback callback(onOpcode);
  // Texts are taken unchanged, blanks included: command lines and registry strings hold them.
  CXmlParser parser(CXmlParser::Blanks::kKept);
  for (const std::string& opcode : opcodes) parser.RegisterCallback(&callback, opcode);
  parser.Parse(text);
}

Document& Document::Add(const std::string& name, const std::string& text) {
  m_content += Element(name, text);
  return *this;
}

Document& Document::AddGroup(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& children) {
  m_content += Group(name, children);
  return *this;
}

Document& Document::SetText(std::string text) {
  m_content = std::move(text);
  return *this;
}

std::string Document::Text() const { return kDeclaration + Element(kRoot, Element(m_opcode, m_content)); }

bool Document::FitsWith(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& children) const {
  return Text().size() + Group(name, children).size() <= kMaxReply;
}

}  // namespace lx::agent::lxap
