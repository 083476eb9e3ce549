// The records every completion source makes or reads: one candidate, the answer to the page
// and the context of one request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tevask::complete {

struct CompletionItem {
  std::string insert;  // replaces the token, already quoted where the source quotes
  std::string label;   // what the list shows; items are ranked by it
  std::string kind;
  std::optional<std::string> detail;

  // `name` as both insert and label.
  [[nodiscard]] static CompletionItem from_text(std::string name, std::string_view kind,
                                                std::optional<std::string> detail = {});
  bool operator==(const CompletionItem&) const = default;
};

struct CompletionResult {
  std::uint32_t start = 0;  // UTF-16 code units of the text before the token
  std::string token;        // the text from the token's first character, as typed
  std::vector<CompletionItem> items;
  bool pending = false;  // a slow source has not answered yet: asking again may give more
};

struct CompletionContext {
  std::string session_folder;
  std::string working_folder;  // the terminal's folder when it exists, else the session's
  std::vector<std::string> recent_dirs;
  bool powershell = false;
  // The rules written for Windows (%VAR%, options that begin with "/") stay on.
  bool windows = true;
};

// A candidate while ranking: higher scores first.
struct ScoredItem {
  std::int32_t score = 0;
  CompletionItem item;
};

[[nodiscard]] std::vector<CompletionItem> copy_items(const std::vector<CompletionItem>& items);

void write(json::Writer& w, const CompletionItem& item);
void write(json::Writer& w, const CompletionResult& result);

}  // namespace tevask::complete
