// The inspector: one command for ten inspections of a folder (three scans of its files, seven
// views of what git and docker know about it), all answering the same record. Folder scans
// report progress through the scan registry and stop at their checkpoints when cancelled or
// past their limits.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::inspector {

enum class InspectionKind : std::uint8_t {
  Duplicates,
  Modules,
  Compare,
  Stash,
  Remotes,
  Conflicts,
  Containers,
  Images,
  Volumes,
  Compose,
};
inline constexpr EnumNames<InspectionKind, 10> kInspectionKinds{
    {"duplicates", "modules", "compare", "stash", "remotes", "conflicts", "containers", "images",
     "volumes", "compose"}};

struct InspectionRow {
  std::string id;
  std::string name;
  std::string detail;
  std::uint64_t value = 0;
  std::optional<std::uint64_t> bytes;
  std::string state;
};

struct InspectionResult {
  std::string context;
  std::vector<InspectionRow> rows;
  std::uint64_t omitted = 0;
};

void write(json::Writer& w, const InspectionRow& r);
void write(json::Writer& w, const InspectionResult& r);

inline constexpr std::size_t kMaxRows = 2000;

// Appends the row while fewer than 2000 are held, else counts it in `omitted`. Gives whether it
// was added.
bool add_row(InspectionResult& result, std::string id, std::string name, std::string detail,
             std::uint64_t value);

// The bounds of one folder scan, shared by everything it does.
struct ScanLimits {
  std::uint64_t max_entries = 99'999;
  std::chrono::milliseconds max_time{20'000};
  std::uint64_t read_budget = std::uint64_t{1} << 31;  // 2 GiB of content reads
};

struct ScanContext {
  ScanLimits limits;
  std::uint64_t budget_left = 0;
  std::uint64_t visited = 0;
  std::shared_ptr<tools::ScanEntry> entry;
  std::chrono::steady_clock::time_point start;
};

// Cancelled, or past the entries or the time: the sentence that ends the scan. Publishes the
// progress otherwise. No lock and no allocation on the way through.
[[nodiscard]] Result<void> scan_checkpoint(ScanContext& ctx);

// Absolute ("/" first) and a folder, links followed: the check of every folder given.
[[nodiscard]] bool valid_folder(const std::string& folder);

[[nodiscard]] Result<InspectionResult> run_inspection(const std::string& folder,
                                                      InspectionKind kind,
                                                      const std::optional<std::string>& other,
                                                      const std::optional<std::string>& scan_id,
                                                      const ScanLimits& limits = {});

}  // namespace tevask::inspector

namespace tevask::json {

// One of the ten names, exactly; anything else is the unknown-variant error.
template <>
struct Codec<inspector::InspectionKind> {
  static Result<inspector::InspectionKind> decode(const Json& v);
};

}  // namespace tevask::json
