// A small reader for the short XML texts the system's own processes exchange: elements with
// text or child elements, empty elements and the declaration; no attributes, comments, entities
// or character data. Registered callbacks receive every element of their name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

// One element. Children are ordered by name (byte-wise), children of one name in text order.
class CXmlParseNode {
 public:
  using Children = std::multimap<std::string, std::unique_ptr<CXmlParseNode>>;

  CXmlParseNode() = default;
  explicit CXmlParseNode(std::string name, std::string text = {})
      : m_name(std::move(name)), m_text(std::move(text)) {}
  virtual ~CXmlParseNode() = default;
  CXmlParseNode(const CXmlParseNode&) = delete;
  CXmlParseNode& operator=(const CXmlParseNode&) = delete;

  const std::string& GetName() const { return m_name; }
  // The element's content when it has no child elements, else empty.
  const std::string& GetText() const { return m_text; }
  const Children& GetChildren() const { return m_children; }

 private:
  friend class CXmlParser;

  std::string m_name;
  std::string m_text;
  Children m_children;
};

class CXmlNodeCallback {
 public:
  // Called for each element of a registered name. The node is valid only during the call.
  virtual void OnXmlNode(const CXmlParseNode& node) = 0;

 protected:
  ~CXmlNodeCallback() = default;
};

// Used by one thread at a time.
class CXmlParser {
 public:
  // Elements nested deeper than this make the text not well formed (keeps the recursion bounded
  // whatever a peer sends).
  static constexpr int kMaxDepth = 64;

  // What happens to white space (blanks, tabs, line ends) in the text.
  enum class Blanks {
    kRemoved,  // every one is removed first, inside element texts as well
    kKept,     // element texts keep theirs (the agent protocol's reader)
  };

  explicit CXmlParser(Blanks blanks = Blanks::kRemoved) : m_blanks(blanks) {}
  virtual ~CXmlParser() = default;
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  // One callback per name; a second registration for a name leaves the first in place. The
  // callback is not owned.
  void RegisterCallback(CXmlNodeCallback* callback, const std::string& elementName);

  // Parses `text` into the tree and, when its first element is well formed, delivers the
  // callbacks: parents before children, siblings in name order. False when the first element
  // has no end tag. Nothing is printed: a peer's malformed text must not reach the console.
  bool Parse(std::string_view text);
  // The elements of the last Parse that were not well formed (no end tag, or nested too deep).
  int NotWellFormedCount() const { return m_notWellFormed; }

  const CXmlParseNode& GetRoot() const { return m_root; }

 private:
  bool ParseElements(CXmlParseNode& node, std::string_view text, int depth);
  const Blanks m_blanks;
  void Deliver(const CXmlParseNode& node) const;

  CXmlParseNode m_root;
  std::map<std::string, CXmlNodeCallback*> m_callbacks;
  int m_notWellFormed = 0;
};
