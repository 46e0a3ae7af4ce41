/*
 * Parses a small subset of XML into a tree of nodes and then hands the nodes to the callbacks
 * registered for their names. Parse builds the whole tree first through the recursive
 * ParseElements, and Deliver walks it only if that succeeded, so a failed parse calls no callback.
 * Malformed elements deeper down or later on are counted in m_notWellFormed instead of failing the
 * parse.
 */
#include "Utilities/Core/XmlParser.h"

#include <algorithm>

namespace {

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void CXmlParser::RegisterCallback(CXmlNodeCallback* callback, const std::string& elementName) {
  m_callbacks.emplace(elementName, callback);
}

bool CXmlParser::Parse(std::string_view text) {
  std::string compact(text);
  // Removes blanks everywhere, inside tags and values too: "<a>x y</a>" becomes "<a>xy</a>".
  if (m_blanks == Blanks::kRemoved) compact.erase(std::remove_if(compact.begin(), compact.end(), IsXmlSpace), compact.end());
  m_root.m_children.clear();
  m_notWellFormed = 0;
  if (!ParseElements(m_root, compact, 0)) return false;
  Deliver(m_root);
  return true;
}

// Reads the elements of one level. Only a failure of the level's first tag fails the level; a
// later malformed element ends the level with what was read before it.
bool CXmlParser::ParseElements(CXmlParseNode& node, std::string_view text, int depth) {
  for (bool first = true;; first = false) {
    const std::size_t open = text.find('<');
    const std::size_t close = text.find('>');
    // Running out of tags is the normal end of a level, so text without tags parses successfully.
    if (open == std::string_view::npos || close == std::string_view::npos) return true;
    if (close < open) {  // a stray '>' before the tag: skip past it
      text.remove_prefix(close + 1);
      continue;
    }
    if (close > 0 && text[close - 1] == '/') {  // empty element: no node
      text.remove_prefix(close + 1);
      continue;
    }
    const std::string_view tag = text.substr(open + 1, close - open - 1);
    if (!tag.empty() && tag.front() == '?') {  // declaration: names the node
      node.m_name = std::string(tag);
      text.remove_prefix(close + 1);
      continue;
    }
    const std::string endTag = "</" + std::string(tag) + ">";
    const std::size_t end = text.find(endTag);
    // The depth limit bounds the recursion; an element that reaches it is treated like one without
    // an end tag.
    if (end == std::string_view::npos || depth >= kMaxDepth) {
      ++m_notWellFormed;
      // "<b>2" alone fails the level, while "<a>1</a><b>2" keeps a and returns true. A skipped
      // stray '>', empty element or declaration also ends the first pass.
      return !first;
    }
    const std::string_view content =
        end > close ? text.substr(close + 1, end - close - 1) : std::string_view{};
    if (content.find('<') == std::string_view::npos) {
      node.m_children.emplace(std::string(tag), std::make_unique<CXmlParseNode>(std::string(tag), std::string(content)));
    } else {
      auto child = std::make_unique<CXmlParseNode>(std::string(tag));
      // The result is ignored on purpose of the level rule: a child whose content fails is still
      // added, with what was read of it.
      ParseElements(*child, content, depth + 1);
      node.m_children.emplace(std::string(tag), std::move(child));
    }
    text.remove_prefix(end + endTag.size());
  }
}

void CXmlParser::Deliver(const CXmlParseNode& node) const {
  // A node is delivered before its children.
  if (auto it = m_callbacks.find(node.m_name); it != m_callbacks.end() && it->second != nullptr) {
    it->second->OnXmlNode(node);
  }
  for (const auto& [name, child] : node.m_children) Deliver(*child);
}
