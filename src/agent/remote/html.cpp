#include "agent/remote/html.hpp"

#include <gumbo.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/text.hpp"

namespace tevask::agent::remote::html {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_name_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_';
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

std::string local_name(const GumboNode* node) {
  const GumboElement& e = node->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string_view name(piece.data == nullptr ? "" : piece.data, piece.length);
  // The parser lowers names of HTML elements; foreign ones keep their case.
  return e.tag_namespace == GUMBO_NAMESPACE_HTML ? text::ascii_lower(name) : std::string(name);
}

bool has_class(const GumboNode* node, std::string_view wanted, bool quirks) {
  const GumboAttribute* attr = gumbo_get_attribute(&node->v.element.attributes, "class");
  if (attr == nullptr) return false;
  std::string_view list = attr->value;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_ascii_space(list[i])) ++i;
    std::size_t start = i;
    while (i < list.size() && !is_ascii_space(list[i])) ++i;
    std::string_view one = list.substr(start, i - start);
    if (one.empty()) continue;
    // Documents in quirks mode match class names without regard to ASCII case.
    if (quirks ? ascii_iequal(one, wanted) : one == wanted) return true;
  }
  return false;
}

bool matches(const GumboNode* node, const Selector& selector, bool quirks) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return false;
  for (const auto& item : selector.items()) {
    if (!item.type.empty()) {
      std::string name = local_name(node);
      bool html = node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
      if (html ? text::ascii_lower(name) != item.type : name != item.type) continue;
    }
    if (std::ranges::all_of(item.classes,
                            [&](const std::string& c) { return has_class(node, c, quirks); }))
      return true;
  }
  return false;
}

// Visits the attached nodes below `root` in document order, without recursion, so that a
// hostile page nested a million levels deep cannot exhaust the stack. Template contents are
// not children of the template in the document tree, so they are never entered.
template <class Visit>
void walk(const GumboNode* root, const std::unordered_set<const GumboNode*>& detached,
          Visit&& visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (detached.contains(node)) continue;
    if (node != root) visit(node);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
  }
}

// Deeper than this, a start tag is left out and what it held joins the element above, as
// browsers cap the depth of their trees. The tree builder walks the stack of open elements for
// many tags, so a page of nothing but "<div>" would otherwise take minutes to parse.
constexpr std::size_t kMaxDepth = 512;

bool is_tag_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool in_list(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

// Elements that never hold anything, or that close an open sibling of their kind, so they add
// no depth of their own.
bool adds_no_depth(std::string_view name) {
  return in_list(name,
                 {"area",    "base",     "br",     "col",   "embed",  "hr",       "img",    "input",
                  "link",    "meta",     "source", "track", "wbr",    "param",    "keygen", "frame",
                  "p",       "li",       "dd",     "dt",    "option", "optgroup", "tr",     "td",
                  "th",      "rb",       "rt",     "rp",    "rtc",    "tbody",    "thead",  "tfoot",
                  "caption", "colgroup", "html",   "head",  "body",   "a",        "button", "form",
                  "h1",      "h2",       "h3",     "h4",    "h5",     "h6"});
}

// Elements whose content is text up to their end tag, where a "<" opens nothing. The parser
// reads noscript as markup (scripting is off), so it is not among them.
bool holds_raw_text(std::string_view name) {
  return in_list(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                        "noframes", "plaintext"});
}

// An end tag does not close an element outside one of these.
bool is_scope_boundary(std::string_view name) {
  return in_list(
      name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
             "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
}

// Closed by their end tag alone: what was opened inside stays open, as the tree builder moves
// it out instead of closing it.
bool is_formatting(std::string_view name) {
  return in_list(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                        "strong", "tt", "u"});
}

struct TagEnd {
  std::size_t end;  // past the ">", or the end of the text
  bool self_closing;
};

// Reads the attributes of a tag from just after its name by the tokenizer's own states, so a
// quote or a ">" means here what it means to the parser.
TagEnd tag_end(std::string_view s, std::size_t i) {
  enum class St { BeforeName, Name, AfterName, BeforeValue, Unquoted, Quoted, AfterQuoted };
  St st = St::BeforeName;
  char quote = 0;
  bool slash = false;  // the character before this one was a "/" that may close the tag
  for (; i < s.size(); ++i) {
    char c = s[i];
    bool space = is_ascii_space(c);
    bool was_slash = slash;
    slash = false;
    switch (st) {
      case St::BeforeName:
        if (c == '>') return {i + 1, was_slash};
        if (c == '/') {
          slash = true;
        } else if (!space) {
          st = St::Name;
        }
        break;
      case St::Name:
        if (c == '>') return {i + 1, false};
        if (space) {
          st = St::AfterName;
        } else if (c == '/') {
          st = St::BeforeName;
          slash = true;
        } else if (c == '=') {
          st = St::BeforeValue;
        }
        break;
      case St::AfterName:
        if (c == '>') return {i + 1, false};
        if (c == '/') {
          st = St::BeforeName;
          slash = true;
        } else if (c == '=') {
          st = St::BeforeValue;
        } else if (!space) {
          st = St::Name;
        }
        break;
      case St::BeforeValue:
        if (c == '>') return {i + 1, false};
        if (c == '"' || c == '\'') {
          st = St::Quoted;
          quote = c;
        } else if (!space) {
          st = St::Unquoted;
        }
        break;
      case St::Unquoted:
        if (c == '>') return {i + 1, false};
        if (space) st = St::BeforeName;
        break;
      case St::Quoted:
        if (c == quote) st = St::AfterQuoted;
        break;
      case St::AfterQuoted:
        if (c == '>') return {i + 1, false};
        st = St::BeforeName;
        if (c == '/') slash = true;
        break;
    }
  }
  return {s.size(), false};
}

// Where a comment that starts at `i` ("<!--") ends, by the tokenizer's rules: "<!-->" and
// "<!--->" are whole comments, and "--!>" closes one as "-->" does.
std::size_t comment_end(std::string_view s, std::size_t i) {
  if (s.compare(i + 4, 1, ">") == 0) return i + 5;
  if (s.compare(i + 4, 2, "->") == 0) return i + 6;
  std::size_t a = s.find("-->", i + 4), b = s.find("--!>", i + 4);
  if (a == s.npos && b == s.npos) return s.size();
  return a <= b ? a + 3 : b + 4;
}

// Where the raw text of `name` that starts at `i` ends: at its end tag, which must be followed
// by white space, "/" or ">" to be one.
std::size_t raw_text_end(std::string_view s, std::size_t i, std::string_view name) {
  for (std::size_t at = s.find("</", i); at != s.npos; at = s.find("</", at + 2)) {
    std::size_t after = at + 2 + name.size();
    if (after < s.size() && text::ascii_lower(s.substr(at + 2, name.size())) == name &&
        (is_ascii_space(s[after]) || s[after] == '/' || s[after] == '>'))
      return at;
  }
  return s.size();
}

// The text with start tags past kMaxDepth left out. The open elements are estimated from the
// tags alone, erring towards more depth: exact for the plain nesting that makes parsing slow,
// and an end tag closes only an element it names within scope, so stray or misnested end tags
// cannot hide depth from the estimate.
std::string limit_nesting(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  struct Open {
    std::string name;
    bool boundary;  // worked out once: a stray end tag walks the whole stack
    bool foreign;
  };
  std::vector<Open> open;
  std::size_t foreign = 0;  // open svg and math elements, inside which "/>" closes a tag
  auto is_foreign = [](std::string_view n) { return n == "svg" || n == "math"; };
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t lt = s.find('<', i);
    if (lt == s.npos || lt + 1 >= s.size()) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    i = lt;
    if (s.compare(i, 4, "<!--") == 0) {
      std::size_t end = comment_end(s, i);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    bool closing = s[i + 1] == '/';
    std::size_t name_at = i + (closing ? 2 : 1);
    if (name_at >= s.size() || !is_tag_letter(s[name_at])) {
      if (s[i + 1] == '!' || s[i + 1] == '?' || closing) {
        std::size_t close = s.find('>', i);
        std::size_t end = close == s.npos ? s.size() : close + 1;
        out.append(s.substr(i, end - i));
        i = end;
      } else {
        out.push_back('<');
        ++i;
      }
      continue;
    }
    std::size_t name_end = name_at;
    while (name_end < s.size() && !is_ascii_space(s[name_end]) && s[name_end] != '/' &&
           s[name_end] != '>')
      ++name_end;
    std::string name = text::ascii_lower(s.substr(name_at, name_end - name_at));
    TagEnd tag_end_at = tag_end(s, name_end);
    std::string_view tag = s.substr(i, tag_end_at.end - i);
    i = tag_end_at.end;
    if (closing) {
      out.append(tag);
      auto found = open.rend();
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->name == name) {
          found = it;
          break;
        }
        if (it->boundary) break;
      }
      if (found == open.rend()) continue;
      if (is_formatting(name)) {
        open.erase(std::next(found).base());
        continue;
      }
      for (auto it = open.rbegin(); it != std::next(found); ++it)
        if (it->foreign) --foreign;
      open.erase(std::next(found).base(), open.end());
      continue;
    }
    if (foreign == 0 && holds_raw_text(name)) {
      out.append(tag);
      std::size_t end = name == "plaintext" ? s.size() : raw_text_end(s, i, name);
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    // In HTML "<div/>" still opens a div; only foreign elements close themselves that way.
    bool self_closing = tag_end_at.self_closing && (foreign > 0 || is_foreign(name));
    if (adds_no_depth(name) || self_closing) {
      out.append(tag);
    } else if (open.size() < kMaxDepth) {
      bool drawing = is_foreign(name);
      if (drawing) ++foreign;
      bool boundary = is_scope_boundary(name);
      open.push_back({std::move(name), boundary, drawing});
      out.append(tag);
    }
  }
  return out;
}

}  // namespace

std::optional<Selector> Selector::parse(std::string_view text) {
  Selector out;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    Compound item;
    if (i < text.size() && text[i] == '*') {
      ++i;
    } else {
      std::size_t start = i;
      while (i < text.size() && is_name_char(text[i])) ++i;
      item.type = text::ascii_lower(text.substr(start, i - start));
    }
    bool any_class = false;
    while (i < text.size() && text[i] == '.') {
      std::size_t start = ++i;
      while (i < text.size() && is_name_char(text[i])) ++i;
      if (i == start) return std::nullopt;
      item.classes.emplace_back(text.substr(start, i - start));
      any_class = true;
    }
    bool universal = i > 0 && text[i - 1] == '*';
    if (item.type.empty() && !any_class && !universal) return std::nullopt;
    out.items_.push_back(std::move(item));
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    if (i == text.size()) return out;
    if (text[i] != ',') return std::nullopt;
    ++i;
  }
}

struct Document::Impl {
  std::string source;  // the parse tree points into it
  GumboOutput* output = nullptr;
  bool quirks = false;
  std::unordered_set<const GumboNode*> detached;

  ~Impl() {
    if (output != nullptr) gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::parse(std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->source = limit_nesting(text);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are of no use here and would only cost memory
  impl->output = gumbo_parse_with_options(&options, impl->source.data(), impl->source.size());
  // The parser gives nothing only when it could not allocate: an empty document then.
  if (impl->output != nullptr)
    impl->quirks = impl->output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
  return Document(std::move(impl));
}

std::vector<Element> Document::select(const Selector& selector) const {
  std::vector<Element> found;
  if (impl_->output == nullptr) return found;
  walk(impl_->output->document, impl_->detached, [&](const GumboNode* node) {
    if (matches(node, selector, impl_->quirks)) found.push_back(Element(this, node));
  });
  return found;
}

void Document::detach_if(const std::function<bool(const Element&)>& drop) {
  std::vector<const GumboNode*> found;
  walk(impl_->output->document, impl_->detached, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_ELEMENT && drop(Element(this, node))) found.push_back(node);
  });
  for (const auto* node : found) impl_->detached.insert(node);
}

void Document::detach(const Selector& selector) {
  // Matches are gathered first: an element inside one already detached is gone with it.
  std::vector<Element> found = select(selector);
  for (const Element& e : found) impl_->detached.insert(e.node_);
}

std::optional<Element> Document::body() const {
  if (impl_->output == nullptr) return std::nullopt;
  const GumboNode* root = impl_->output->root;
  if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) return std::nullopt;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (impl_->detached.contains(child) || child->type != GUMBO_NODE_ELEMENT) continue;
    GumboTag tag = child->v.element.tag;
    if (child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
        (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_FRAMESET))
      return Element(this, child);
  }
  return std::nullopt;
}

std::optional<std::string> Element::attribute(std::string_view name) const {
  if (node_->type != GUMBO_NODE_ELEMENT && node_->type != GUMBO_NODE_TEMPLATE) return std::nullopt;
  const GumboVector& attrs = node_->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (std::string_view(a->name) == name) return std::string(a->value);
  }
  return std::nullopt;
}

std::string Element::text() const {
  std::string out;
  if (node_->type == GUMBO_NODE_TEMPLATE) return out;
  walk(node_, document_->impl_->detached, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA)
      out += node->v.text.text;
  });
  return out;
}

namespace {

// Elements that lay their content out apart from what is around it.
bool separates(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
    return false;
  switch (node->v.element.tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_BODY:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Element::rendered_text() const {
  std::string out;
  if (node_->type == GUMBO_NODE_TEMPLATE) return out;
  const auto& detached = document_->impl_->detached;
  // Each entry: a node to enter, or (with `leaving`) the end of a separating element.
  struct Step {
    const GumboNode* node;
    bool leaving;
  };
  std::vector<Step> stack{{node_, false}};
  while (!stack.empty()) {
    auto [node, leaving] = stack.back();
    stack.pop_back();
    if (leaving) {
      out += '\n';
      continue;
    }
    if (detached.contains(node)) continue;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      out += node->v.text.text;
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (separates(node)) {
      out += '\n';
      stack.push_back({node, true});
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i > 0; --i)
      stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), false});
  }
  return out;
}

std::string Element::name() const {
  if (node_->type != GUMBO_NODE_ELEMENT && node_->type != GUMBO_NODE_TEMPLATE) return {};
  return local_name(node_);
}

bool Element::inside(std::initializer_list<std::string_view> names) const {
  for (const GumboNode* up = node_->parent; up != nullptr; up = up->parent) {
    if (up->type != GUMBO_NODE_ELEMENT || up->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
      continue;
    auto name = local_name(up);
    for (auto wanted : names)
      if (name == wanted) return true;
  }
  return false;
}

}  // namespace tevask::agent::remote::html
