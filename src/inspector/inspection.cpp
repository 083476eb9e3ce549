/*
 * Runs one inspection of a folder and gives back its rows, with the writers that turn them into
 * JSON. run_inspection checks the folder, then either lets run_view fill the result or builds a
 * ScanContext for one of the three scans. The scans call scan_checkpoint to publish progress and
 * learn when to stop, and add_row to keep to the row limit.
 */
#include "inspector/inspection.hpp"

#include "base/json_record.hpp"
#include "host/file_probe.hpp"
#include "inspector/scans.hpp"
#include "inspector/views.hpp"

namespace tevask::inspector {
namespace {

using json::written;
constexpr std::array<json::Field<InspectionRow>, 6> kRowFields{{
    written<&InspectionRow::id>("id"),
    written<&InspectionRow::name>("name"),
    written<&InspectionRow::detail>("detail"),
    written<&InspectionRow::value>("value"),
    written<&InspectionRow::bytes>("bytes"),
    written<&InspectionRow::state>("state"),
}};
constexpr std::array<json::Field<InspectionResult>, 3> kResultFields{{
    written<&InspectionResult::context>("context"),
    written<&InspectionResult::rows>("rows"),
    written<&InspectionResult::omitted>("omitted"),
}};

constexpr std::string_view kTooLarge =
    "La carpeta es muy grande. Selecciona una subcarpeta para completar el análisis.";

bool is_scan(InspectionKind kind) {
  return kind == InspectionKind::Duplicates || kind == InspectionKind::Modules ||
         kind == InspectionKind::Compare;
}

Result<void> run_scan(const std::string& folder, InspectionKind kind,
                      const std::optional<std::string>& other, ScanContext& ctx,
                      InspectionResult& result) {
  switch (kind) {
    case InspectionKind::Duplicates:
      return scan_duplicates(folder, ctx, result);
    case InspectionKind::Modules:
      return scan_modules(folder, ctx, result);
    // Compare lands here, as is_scan keeps the views out. A new scan kind needs a case here as
    // well as a place in is_scan.
    default:
      return scan_compare(folder, other, ctx, result);
  }
}

}  // namespace

void write(json::Writer& w, const InspectionRow& r) {
  json::write_record(w, r, kRowFields);
}
void write(json::Writer& w, const InspectionResult& r) {
  json::write_record(w, r, kResultFields);
}

bool add_row(InspectionResult& result, std::string id, std::string name, std::string detail,
             std::uint64_t value) {
  // Callers that go on to edit rows.back() must check the return value: after a refusal the last
  // row belongs to an earlier item.
  if (result.rows.size() >= kMaxRows) {
    ++result.omitted;
    return false;
  }
  result.rows.push_back(
      {std::move(id), std::move(name), std::move(detail), value, std::nullopt, {}});
  return true;
}

Result<void> scan_checkpoint(ScanContext& ctx) {
  auto& entry = *ctx.entry;
  if (entry.cancel.load(std::memory_order_relaxed)) return fail("Análisis cancelado.");
  entry.items.store(ctx.visited, std::memory_order_relaxed);
  // Bytes read so far: a budget of 100 with 70 left publishes 30.
  entry.bytes.store(ctx.limits.read_budget - ctx.budget_left, std::memory_order_relaxed);
  // The limit itself is allowed: by default entry 99,999 passes and entry 100,000 ends the scan.
  if (ctx.visited > ctx.limits.max_entries ||
      std::chrono::steady_clock::now() - ctx.start > ctx.limits.max_time)
    return fail(std::string(kTooLarge));
  return {};
}

bool valid_folder(const std::string& folder) {
  return folder.starts_with('/') && host::is_directory(folder);
}

Result<InspectionResult> run_inspection(const std::string& folder, InspectionKind kind,
                                        const std::optional<std::string>& other,
                                        const std::optional<std::string>& scan_id,
                                        const ScanLimits& limits) {
  if (!valid_folder(folder)) return fail("Selecciona una carpeta válida.");
  InspectionResult result;
  if (!is_scan(kind)) {
    if (auto viewed = run_view(folder, kind, result); !viewed)
      return fail(std::move(viewed.error()));
    return result;
  }
  // Made even without a scan id, because scan_checkpoint dereferences the entry unchecked.
  ScanContext ctx{limits, limits.read_budget, 0, std::make_shared<tools::ScanEntry>(), {}};
  if (scan_id) tools::register_scan(*scan_id, ctx.entry);
  // One clock for the whole scan, so nested walks and a second folder share the same time limit.
  ctx.start = std::chrono::steady_clock::now();
  // Held rather than returned at once, so the entry is unregistered after a failure too.
  auto scanned = run_scan(folder, kind, other, ctx, result);
  // Only our own entry goes: a later scan under the same id stays observable and cancellable.
  if (scan_id) tools::unregister_scan(*scan_id, ctx.entry);
  if (!scanned) return fail(std::move(scanned.error()));
  return result;
}

}  // namespace tevask::inspector

namespace tevask::json {

Result<inspector::InspectionKind> Codec<inspector::InspectionKind>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum InspectionKind", inspector::kInspectionKinds);
  if (!index) return fail(std::move(index.error()));
  // The index counts along kInspectionKinds, whose order must match the enum: "compare" is index
  // 2, which is Compare.
  return static_cast<inspector::InspectionKind>(*index);
}

}  // namespace tevask::json
