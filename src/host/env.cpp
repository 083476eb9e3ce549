/*
 * Keeps an environment as a flat list of "NAME=value" strings, searched from the front with one
 * shared name test. The constructor filters out repeated names and `set` overwrites the match it
 * finds, so for names without "=" the first match is the only one.
 */
#include "host/env.hpp"

#include <algorithm>
#include <unordered_set>

extern char** environ;

namespace tevask::host {
namespace {

bool names(std::string_view entry, std::string_view name) {
  // The size test comes first so that the index stays in range. The "=" check keeps "PATH" from
  // matching "PATHEXT=x", where position 4 holds "E".
  return entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name);
}

}  // namespace

Environment::Environment(std::vector<std::string> entries) {
  std::unordered_set<std::string> seen;
  entries_.reserve(entries.size());
  for (auto& e : entries) {
    auto eq = e.find('=');
    if (eq == std::string::npos || eq == 0 || !seen.insert(e.substr(0, eq)).second) continue;
    entries_.push_back(std::move(e));
  }
}

Environment Environment::current() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return Environment(std::move(entries));
}

const std::string* Environment::get(std::string_view name) const {
  for (const auto& e : entries_)
    if (names(e, name)) return &e;
  return nullptr;
}

std::string_view Environment::value(std::string_view name) const {
  const auto* e = get(name);
  // For "HOME=/x" the name has 4 characters, so the value starts at 5. The view points into
  // `entries_`: a later `set` or `unset` can invalidate it.
  return e ? std::string_view(*e).substr(name.size() + 1) : std::string_view();
}

void Environment::set(std::string_view name, std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  if (auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&](const std::string& e) { return names(e, name); });
      it != entries_.end())
    *it = std::move(entry);
  else
    entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const std::string& e) { return names(e, name); });
}

}  // namespace tevask::host
