/*
 * Builds completion items and writes items and results as JSON records. Each write overload passes
 * its field table, which pairs JSON names with members, to json::write_record.
 */
#include "complete/item.hpp"

#include <array>

#include "base/json_record.hpp"

namespace tevask::complete {
namespace {

// The array size is explicit, so adding a field means raising it too.
constexpr std::array<json::Field<CompletionItem>, 4> kItemFields{{
    json::written<&CompletionItem::insert>("insert"),
    json::written<&CompletionItem::label>("label"),
    json::written<&CompletionItem::kind>("kind"),
    json::written<&CompletionItem::detail>("detail"),
}};

constexpr std::array<json::Field<CompletionResult>, 4> kResultFields{{
    json::written<&CompletionResult::start>("start"),
    json::written<&CompletionResult::token>("token"),
    json::written<&CompletionResult::items>("items"),
    json::written<&CompletionResult::pending>("pending"),
}};

}  // namespace

CompletionItem CompletionItem::from_text(std::string name, std::string_view kind,
                                         std::optional<std::string> detail) {
  // Braced initialisers are evaluated left to right, so the name is copied into the first member
  // before being moved into the second; swapping them would copy a moved-from string.
  CompletionItem item{name, std::move(name), std::string(kind), std::move(detail)};
  return item;
}

std::vector<CompletionItem> copy_items(const std::vector<CompletionItem>& items) {
  return items;
}

void write(json::Writer& w, const CompletionItem& item) {
  json::write_record(w, item, kItemFields);
}

void write(json::Writer& w, const CompletionResult& result) {
  json::write_record(w, result, kResultFields);
}

}  // namespace tevask::complete
