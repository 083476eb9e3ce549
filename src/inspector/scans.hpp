// The folder scans: copies of the same content, node_modules folders with their age and size,
// and the differences between two trees.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "actions/large_files.hpp"
#include "base/result.hpp"
#include "host/sha256.hpp"
#include "inspector/inspection.hpp"

namespace tevask::inspector {

struct PathOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return actions::path_less(a, b);
  }
};
// Relative path ("/"-separated) to size, ordered component by component.
using FileSizeMap = std::map<std::string, std::uint64_t, PathOrder>;

// The folder joined with a relative path, without doubling a final "/".
[[nodiscard]] std::string full_path(const std::string& folder, const std::string& relative);

// Walks one tree; with `modules` it adds the node_modules rows itself and gives an empty map.
[[nodiscard]] Result<FileSizeMap> scan_folder(const std::string& folder, bool modules,
                                              ScanContext& ctx, InspectionResult& result);

// The file's SHA-256, read in chunks of 64 KiB against the scan's read budget.
[[nodiscard]] Result<host::Digest> hash_file(const std::string& path, ScanContext& ctx);

[[nodiscard]] Result<void> scan_duplicates(const std::string& folder, ScanContext& ctx,
                                           InspectionResult& result);
[[nodiscard]] Result<void> scan_modules(const std::string& folder, ScanContext& ctx,
                                        InspectionResult& result);
[[nodiscard]] Result<void> scan_compare(const std::string& folder,
                                        const std::optional<std::string>& other, ScanContext& ctx,
                                        InspectionResult& result);

}  // namespace tevask::inspector
