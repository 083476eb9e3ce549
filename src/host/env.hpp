// The one environment builder for every child: the process's own environment, then the
// caller's settings over it, one value per name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevask::host {

// An environment in "NAME=value" form where a later setting replaces an earlier one in place.
class Environment {
 public:
  // Entries without "=" are dropped; a name given twice keeps its first place and value, which
  // is what getenv reports.
  explicit Environment(std::vector<std::string> entries = {});
  // The process's own environment.
  [[nodiscard]] static Environment current();

  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
  // The whole "NAME=value" entry; null when the name is not set.
  [[nodiscard]] const std::string* get(std::string_view name) const;
  // The value; empty when the name is not set.
  [[nodiscard]] std::string_view value(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace tevask::host
