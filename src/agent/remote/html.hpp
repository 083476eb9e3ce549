// HTML documents read as a browser would build them (the parser is gumbo), with a matcher for
// the few selectors the web tools use: lists of compound selectors made of a type and classes.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;

namespace tevask::agent::remote::html {

// A selector list such as "script,style,noscript,svg,nav" or ".result__a". Each item is a
// type ("nav", "*") and any number of classes (".a.b"), or classes alone; no combinators.
class Selector {
 public:
  // None for anything outside that grammar.
  [[nodiscard]] static std::optional<Selector> parse(std::string_view text);

  struct Compound {
    std::string type;  // lower case; empty for any element
    std::vector<std::string> classes;
  };
  [[nodiscard]] const std::vector<Compound>& items() const { return items_; }

 private:
  std::vector<Compound> items_;
};

class Document;

// An element of a document; valid while its document lives.
class Element {
 public:
  // The attribute's value, or none when the element does not carry it.
  [[nodiscard]] std::optional<std::string> attribute(std::string_view name) const;
  // The concatenated text of every descendant that is still attached, untouched: the
  // `textContent` of the element. Contents of `template` elements are not part of it.
  [[nodiscard]] std::string text() const;
  // The text as a page shows it: like `text`, with a line feed where a block element, a line
  // break or a table cell starts or ends, so words either side of one never run together.
  [[nodiscard]] std::string rendered_text() const;
  // The element's local name, lower-cased for HTML elements ("div").
  [[nodiscard]] std::string name() const;
  // Whether an element with one of these names (HTML ones) encloses this one.
  [[nodiscard]] bool inside(std::initializer_list<std::string_view> names) const;

 private:
  friend class Document;
  Element(const Document* document, const GumboInternalNode* node)
      : document_(document), node_(node) {}
  const Document* document_;
  const GumboInternalNode* node_;
};

class Document {
 public:
  // Never fails: any text makes some document, as in a browser.
  [[nodiscard]] static Document parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Attached elements matching the selector, in document order.
  [[nodiscard]] std::vector<Element> select(const Selector& selector) const;
  // Removes the matching elements with everything inside them from the document.
  void detach(const Selector& selector);
  // Removes every attached element `drop` picks, with everything inside it.
  void detach_if(const std::function<bool(const Element&)>& drop);
  // The document's body element (or its frameset), if it has one.
  [[nodiscard]] std::optional<Element> body() const;

 private:
  friend class Element;
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tevask::agent::remote::html
