#include "agent/remote/page_text.hpp"

#include "agent/remote/html.hpp"
#include "ai/http.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace tevask::agent::remote {
namespace {

constexpr std::size_t kPageChars = 12'000;
constexpr std::string_view kCutMark = " … [página cortada: solo se leyó su principio]";

std::string collapse_white_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < s.size()) {
    utf8::Sequence seq = utf8::decode(s, i);
    bool space = seq.kind == utf8::Sequence::Kind::Valid && text::is_white_space(seq.scalar);
    if (space) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      out.append(s.substr(i, seq.length));
    }
    i += seq.length;
  }
  return out;
}

// Navigation the page does not mark with <nav>: a landmark role, what assistive technology is
// told to skip, and the banner and footer of the page itself (not those of an article or a
// section, which belong to their content).
bool page_chrome(const html::Element& e) {
  if (e.attribute("role") == "navigation" || e.attribute("aria-hidden") == "true") return true;
  auto name = e.name();
  return (name == "header" || name == "footer") &&
         !e.inside({"article", "aside", "main", "nav", "section"});
}

}  // namespace

std::string page_text(std::string_view page, bool cut) {
  // The parser turns the controls U+000B and U+0085 into U+FFFD, yet both are white space that
  // separates words; as spaces they give the same words, since every run becomes one space.
  std::string spaced;
  spaced.reserve(page.size());
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\v') {
      spaced.push_back(' ');
    } else if (page[i] == '\xC2' && i + 1 < page.size() && page[i + 1] == '\x85') {
      spaced.push_back(' ');
      ++i;
    } else {
      spaced.push_back(page[i]);
    }
  }
  html::Document document = html::Document::parse(spaced);
  static const auto hidden = html::Selector::parse("script,style,noscript,svg,nav");
  document.detach(*hidden);
  document.detach_if(page_chrome);
  std::optional<html::Element> body = document.body();
  if (!body) return {};
  auto text = ai::truncate_chars(collapse_white_space(body->rendered_text()), kPageChars);
  if (cut && !text.ends_with("…")) text += kCutMark;
  return text;
}

}  // namespace tevask::agent::remote
