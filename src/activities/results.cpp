/*
 * Converts the results of the built-in actions between JSON and records, with one constant field
 * table per record naming its keys and members. The deserialize functions and the writers share
 * these tables, so a key changed in a table changes in both directions at once. A git result takes
 * one more step: its tag is read first and picks the table for the rest of the same value, and on
 * writing the variant's index gives the tag back. The label and bytes pair is the exception on
 * writing, put out by hand as an array.
 */
#include "activities/results.hpp"

#include <array>
#include <string_view>

#include "base/json_record.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kSequence = json::ArrayForm::Sequence;
// Passed to each reader here except the pair's, which accepts only arrays and so has no keys that
// could repeat.
constexpr auto kRefused = json::Repeats::Refused;

// The order of the rows matters as well as the keys: a record given as an array is matched by
// position, so a row inserted in the middle would shift the meaning of the values after it.
// Renaming a required key makes objects saved under the old name unreadable.
constexpr std::array<json::Field<GitChange>, 4> kChangeFields{{
    field<&GitChange::path>("path", P::Required),
    field<&GitChange::orig_path>("origPath", P::Nullable),
    field<&GitChange::code>("code", P::Required),
    field<&GitChange::label>("label", P::Required),
}};

// Records written before the cap's counts existed lack the last four keys.
constexpr std::size_t kRepoFieldsOfOld = 10;
// A newer member belongs at the end and must be Defaulted, as the last four are. An older object
// without them, or an array that stops after "clean", then still reads, and the counts stay at 0.
constexpr std::array<json::Field<GitRepoStatus>, 14> kRepoFields{{
    field<&GitRepoStatus::root>("root", P::Required),
    field<&GitRepoStatus::branch>("branch", P::Nullable),
    field<&GitRepoStatus::upstream>("upstream", P::Nullable),
    field<&GitRepoStatus::ahead>("ahead", P::Required),
    field<&GitRepoStatus::behind>("behind", P::Required),
    field<&GitRepoStatus::staged>("staged", P::Required),
    field<&GitRepoStatus::unstaged>("unstaged", P::Required),
    field<&GitRepoStatus::untracked>("untracked", P::Required),
    field<&GitRepoStatus::conflicted>("conflicted", P::Required),
    field<&GitRepoStatus::clean>("clean", P::Required),
    field<&GitRepoStatus::staged_omitted>("stagedOmitted", P::Defaulted),
    field<&GitRepoStatus::unstaged_omitted>("unstagedOmitted", P::Defaulted),
    field<&GitRepoStatus::untracked_omitted>("untrackedOmitted", P::Defaulted),
    field<&GitRepoStatus::conflicted_omitted>("conflictedOmitted", P::Defaulted),
}};
constexpr std::array<json::Field<GitNotInstalled>, 1> kNotInstalledFields{{
    field<&GitNotInstalled::message>("message", P::Required),
}};
constexpr std::array<json::Field<GitNotRepository>, 1> kNotRepositoryFields{{
    field<&GitNotRepository::folder>("folder", P::Required),
}};

// In the order of the variants of GitResult::state.
constexpr std::array<std::string_view, 3> kGitStates = {"notInstalled", "notRepository",
                                                        "repository"};

constexpr std::array<json::Field<FileEntry>, 4> kFileFields{{
    field<&FileEntry::name>("name", P::Required),
    field<&FileEntry::path>("path", P::Required),
    field<&FileEntry::parent>("parent", P::Required),
    field<&FileEntry::size>("size", P::Required),
}};
constexpr std::array<json::Field<SkippedEntry>, 2> kSkippedFields{{
    field<&SkippedEntry::path>("path", P::Required),
    field<&SkippedEntry::reason>("reason", P::Required),
}};
// The keys "0" and "1" are only positions: the reader turns objects away and the writer puts out
// an array without keys.
constexpr std::array<json::Field<DistributionRow>, 2> kRowFields{{
    field<&DistributionRow::label>("0", P::Required),
    field<&DistributionRow::bytes>("1", P::Required),
}};

using L = LargeFilesResult;
// The three Defaulted keys may be missing from an object only. The reader asks for all 14 values
// in an array, since distribution stands first and leaving it out would move the others.
constexpr std::array<json::Field<L>, 14> kLargeFields{{
    field<&L::distribution>("distribution", P::Defaulted),
    field<&L::root>("root", P::Required),
    field<&L::limit>("limit", P::Required),
    field<&L::hide_technical>("hideTechnical", P::Defaulted),
    field<&L::hidden_dirs>("hiddenDirs", P::Defaulted),
    field<&L::files>("files", P::Required),
    field<&L::scanned_files>("scannedFiles", P::Required),
    field<&L::scanned_dirs>("scannedDirs", P::Required),
    field<&L::total_bytes>("totalBytes", P::Required),
    field<&L::skipped>("skipped", P::Required),
    field<&L::skipped_total>("skippedTotal", P::Required),
    field<&L::symlinks_skipped>("symlinksSkipped", P::Required),
    field<&L::cancelled>("cancelled", P::Required),
    field<&L::duration_ms>("durationMs", P::Required),
}};

constexpr std::array<json::Field<ScriptInfo>, 2> kScriptFields{{
    field<&ScriptInfo::name>("name", P::Required),
    field<&ScriptInfo::command>("command", P::Required),
}};
using S = ScriptsResult;
// An object may leave out the four Nullable keys, but an array must hold all seven values, with
// null in the place of an absent one.
constexpr std::array<json::Field<S>, 7> kScriptsFields{{
    field<&S::found>("found", P::Required),
    field<&S::searched_from>("searchedFrom", P::Required),
    field<&S::package_json>("packageJson", P::Nullable),
    field<&S::dir>("dir", P::Nullable),
    field<&S::project_name>("projectName", P::Nullable),
    field<&S::manager>("manager", P::Nullable),
    field<&S::scripts>("scripts", P::Required),
}};

// Reads the part of a tagged record that follows its tag. In an array the tag is element 0, so one
// element is skipped and min_array counts from the next: a repository needs at least 11 elements,
// the tag and ten values. The other states keep the default, which demands the whole table.
template <class R, std::size_t N>
Result<R> read_state(Json& v, const std::array<json::Field<R>, N>& fields, std::string_view name,
                     std::size_t min_array = N) {
  return json::read_record(
      v, R{}, fields,
      {.name = name, .repeats = kRefused, .array = kSequence, .min_array = min_array, .skip = 1});
}

}  // namespace

// Compares only the current path, so a change is not found by its orig_path. A change that was
// left out at the cap and merely counted is not found either, and the answer for it is false.
bool GitRepoStatus::has_change(std::string_view path) const {
  for (const auto* list : {&staged, &unstaged, &untracked, &conflicted})
    for (const auto& change : *list)
      if (change.path == path) return true;
  return false;
}

// origPath may be missing from an object, but an array needs all four values, so there it has to
// be given as null.
Result<GitChange> GitChange::deserialize(Json& v) {
  return json::read_record(
      v, GitChange{}, kChangeFields,
      {.name = "GitChange", .repeats = kRefused, .array = kSequence, .min_array = 4});
}

Result<GitResult> GitResult::deserialize(Json& v) {
  auto tag = json::read_tag(v, "state", kGitStates, "internally tagged enum GitResult", kRefused);
  if (!tag) return fail(std::move(tag.error()));
  // Each state's reader returns a Result of a different type. This brings them to one type,
  // passing an error on unchanged and moving a record into the variant.
  auto wrap = [](auto r) -> Result<GitResult> {
    if (!r) return fail(std::move(r.error()));
    return GitResult{std::move(*r)};
  };
  // The index follows kGitStates, and default stands for 2, "repository". A state added to that
  // list needs its own case, or it would be read with the repository's table.
  switch (*tag) {
    case 0:
      return wrap(read_state(v, kNotInstalledFields, "GitNotInstalled"));
    case 1:
      return wrap(read_state(v, kNotRepositoryFields, "GitNotRepository"));
    default:
      return wrap(read_state(v, kRepoFields, "GitRepoStatus", kRepoFieldsOfOld));
  }
}

Result<FileEntry> FileEntry::deserialize(Json& v) {
  return json::read_record(
      v, FileEntry{}, kFileFields,
      {.name = "FileEntry", .repeats = kRefused, .array = kSequence, .min_array = 4});
}
Result<SkippedEntry> SkippedEntry::deserialize(Json& v) {
  return json::read_record(
      v, SkippedEntry{}, kSkippedFields,
      {.name = "SkippedEntry", .repeats = kRefused, .array = kSequence, .min_array = 2});
}
Result<DistributionRow> DistributionRow::deserialize(Json& v) {
  // A pair is only ever an array of exactly two values.
  if (!v.is_array()) return fail(json::invalid_type(v, "a tuple of size 2"));
  return json::read_record(v, DistributionRow{}, kRowFields,
                           {.name = "tuple", .array = kSequence, .min_array = 2});
}
Result<LargeFilesResult> LargeFilesResult::deserialize(Json& v) {
  return json::read_record(
      v, LargeFilesResult{}, kLargeFields,
      {.name = "LargeFilesResult", .repeats = kRefused, .array = kSequence, .min_array = 14});
}
Result<ScriptInfo> ScriptInfo::deserialize(Json& v) {
  return json::read_record(
      v, ScriptInfo{}, kScriptFields,
      {.name = "ScriptInfo", .repeats = kRefused, .array = kSequence, .min_array = 2});
}
Result<ScriptsResult> ScriptsResult::deserialize(Json& v) {
  return json::read_record(
      v, ScriptsResult{}, kScriptsFields,
      {.name = "ScriptsResult", .repeats = kRefused, .array = kSequence, .min_array = 7});
}

void write(json::Writer& w, const GitChange& c) {
  json::write_record(w, c, kChangeFields);
}
void write(json::Writer& w, const FileEntry& f) {
  json::write_record(w, f, kFileFields);
}
void write(json::Writer& w, const SkippedEntry& s) {
  json::write_record(w, s, kSkippedFields);
}
// Gives an array such as ["docs", 2048]. The label must come first, because the reader takes the
// two values by position in the order of kRowFields.
void write(json::Writer& w, const DistributionRow& d) {
  w.begin_array();
  w.string(d.label);
  w.uint(d.bytes);
  w.end_array();
}
void write(json::Writer& w, const ScriptInfo& s) {
  json::write_record(w, s, kScriptFields);
}

void write_members(json::Writer& w, const GitResult& g) {
  w.key("state");
  // Relies on kGitStates and the variant keeping the same order: a GitRepoStatus has index 2 and
  // is tagged "repository", which the reader turns back into 2.
  w.string(kGitStates[g.state.index()]);
  std::visit(
      [&](const auto& s) {
        using T = std::remove_cvref_t<decltype(s)>;
        // Chosen at compile time, since each table fits only its own record type. A type added to
        // the variant without a branch here falls to the last one and fails to compile, instead of
        // being written with the wrong keys.
        if constexpr (std::same_as<T, GitNotInstalled>)
          json::write_fields(w, s, std::span<const json::Field<T>>(kNotInstalledFields));
        else if constexpr (std::same_as<T, GitNotRepository>)
          json::write_fields(w, s, std::span<const json::Field<T>>(kNotRepositoryFields));
        else
          json::write_fields(w, s, std::span<const json::Field<T>>(kRepoFields));
      },
      g.state);
}
// Goes through the table that LargeFilesResult::deserialize reads with, so a new member needs only
// its row there to be both saved and loaded.
void write_members(json::Writer& w, const LargeFilesResult& r) {
  json::write_fields(w, r, std::span<const json::Field<L>>(kLargeFields));
}
void write_members(json::Writer& w, const ScriptsResult& r) {
  json::write_fields(w, r, std::span<const json::Field<S>>(kScriptsFields));
}

}  // namespace tevask::activities
