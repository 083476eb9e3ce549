/*
 * Reads and writes the small dialogue and progress records as JSON. Each plain record has a field
 * table that its deserialize and its write share, so both directions agree on keys and order.
 * ReadTool differs: its type selects one of three tables, and only that table's fields take part.
 * The factories build a ReadTool with just the members its type uses, and read_allowed sorts the
 * text of a finished read into done or refused by how it begins.
 */
#include "activities/dialogue.hpp"

namespace tevask::activities {
namespace {

using P = json::Presence;
using json::field;
constexpr auto kSequence = json::ArrayForm::Sequence;

// The order of entries is also the order of values in the array form, here and in the tables
// below, so swapping two of them would change how arrays are read.
constexpr std::array<json::Field<Clarification>, 2> kClarificationFields{{
    field<&Clarification::question>("question", P::Required),
    field<&Clarification::answer>("answer", P::Required),
}};

constexpr std::array<json::Field<ReadStep>, 3> kReadStepFields{{
    field<&ReadStep::label>("label", P::Required),
    field<&ReadStep::allowed>("allowed", P::Required),
    field<&ReadStep::observation>("observation", P::Required),
}};

// The pattern may be null, which the factory list also allows; the folder must be given.
constexpr std::array<json::Field<ReadTool>, 2> kListFields{{
    field<&ReadTool::dir>("dir", P::Required),
    field<&ReadTool::pattern>("pattern", P::Nullable),
}};
constexpr std::array<json::Field<ReadTool>, 1> kViewFields{{
    field<&ReadTool::path>("path", P::Required),
}};
constexpr std::array<json::Field<ReadTool>, 1> kFindDirsFields{{
    field<&ReadTool::name>("name", P::Required),
}};
// Listed in the order of ReadTool::Type, because the position is cast to the type.
constexpr std::array<json::Variant<ReadTool>, 3> kReadToolVariants{{
    {"List", kListFields, 2},
    {"View", kViewFields, 1},
    {"FindDirs", kFindDirsFields, 1},
}};
// Type, kReadToolTypes and kReadToolVariants must stay in step: index 2 is FindDirs in all three.
// If one were reordered alone, a request would be read with another type's fields.
constexpr json::Variants<ReadTool> kReadTool{
    .tag = "type",
    .what = "internally tagged enum ReadTool",
    .ids = kReadToolTypes,
    .variants = kReadToolVariants,
    .index_of = [](const ReadTool& t) { return static_cast<std::size_t>(t.type); },
    .set_index = [](ReadTool& t, std::size_t i) { t.type = static_cast<ReadTool::Type>(i); },
};

constexpr std::array<json::Field<ReadRequest>, 2> kReadRequestFields{{
    field<&ReadRequest::tool>("tool", P::Required),
    field<&ReadRequest::label>("label", P::Required),
}};

constexpr std::array<json::Field<Attachment>, 2> kAttachmentFields{{
    field<&Attachment::label>("label", P::Required),
    field<&Attachment::text>("text", P::Required),
}};

constexpr std::array<json::Field<ManagerInfo>, 2> kManagerFields{{
    field<&ManagerInfo::name>("name", P::Required),
    field<&ManagerInfo::detected_by>("detectedBy", P::Required),
}};

// The manager is a nested record with rules of its own: it refuses a repeated key, while the
// preview's rules do not set that.
constexpr std::array<json::Field<ScriptPreview>, 5> kPreviewFields{{
    field<&ScriptPreview::name>("name", P::Required),
    field<&ScriptPreview::command>("command", P::Required),
    field<&ScriptPreview::dir>("dir", P::Required),
    field<&ScriptPreview::manager>("manager", P::Required),
    field<&ScriptPreview::run_line>("runLine", P::Required),
}};

constexpr std::array<json::Field<Progress>, 5> kProgressFields{{
    field<&Progress::scanned_files>("scannedFiles", P::Required),
    field<&Progress::scanned_dirs>("scannedDirs", P::Required),
    field<&Progress::skipped>("skipped", P::Required),
    field<&Progress::bytes>("bytes", P::Required),
    field<&Progress::current>("current", P::Nullable),
}};

}  // namespace

// Members of the other types stay empty. That matters because equality compares every member,
// while the JSON form carries only those of the current type: a stray path in a List would be lost
// on writing, and the value read back would differ.
ReadTool ReadTool::list(std::string dir, std::optional<std::string> pattern) {
  ReadTool t;
  t.type = Type::List;
  t.dir = std::move(dir);
  t.pattern = std::move(pattern);
  return t;
}
ReadTool ReadTool::view(std::string path) {
  ReadTool t;
  // Set even though View is already the default, so the factory does not depend on that default.
  t.type = Type::View;
  t.path = std::move(path);
  return t;
}
ReadTool ReadTool::find_dirs(std::string name) {
  ReadTool t;
  t.type = Type::FindDirs;
  t.name = std::move(name);
  return t;
}

// As in the other records here, min_array equals the number of fields, so a shorter array is
// refused. A field added to a table needs its min_array raised as well if it is to be required in
// arrays.
Result<Clarification> Clarification::deserialize(Json& v) {
  return json::read_record(v, Clarification{}, kClarificationFields,
                           {.name = "Clarification", .array = kSequence, .min_array = 2});
}
Result<ReadStep> ReadStep::deserialize(Json& v) {
  return json::read_record(v, ReadStep{}, kReadStepFields,
                           {.name = "ReadStep", .array = kSequence, .min_array = 3});
}
// Goes through read_variant, since the fields to expect are known only once the type is.
Result<ReadTool> ReadTool::deserialize(Json& v) {
  return json::read_variant(v, kReadTool);
}
Result<ReadRequest> ReadRequest::deserialize(Json& v) {
  return json::read_record(v, ReadRequest{}, kReadRequestFields,
                           {.name = "ReadRequest", .array = kSequence, .min_array = 2});
}
Result<Attachment> Attachment::deserialize(Json& v) {
  return json::read_record(v, Attachment{}, kAttachmentFields,
                           {.name = "Attachment", .array = kSequence, .min_array = 2});
}
Result<ManagerInfo> ManagerInfo::deserialize(Json& v) {
  // A record of the package-script detection, whose rules refuse a repeated key.
  return json::read_record(v, ManagerInfo{}, kManagerFields,
                           {.name = "ManagerInfo",
                            .repeats = json::Repeats::Refused,
                            .array = kSequence,
                            .min_array = 2});
}
Result<ScriptPreview> ScriptPreview::deserialize(Json& v) {
  return json::read_record(v, ScriptPreview{}, kPreviewFields,
                           {.name = "ScriptPreview", .array = kSequence, .min_array = 5});
}
// The value of "current" may be null but still counts towards the five: an array holding just the
// four numbers is refused.
Result<Progress> Progress::deserialize(Json& v) {
  return json::read_record(v, Progress{}, kProgressFields,
                           {.name = "Progress", .array = kSequence, .min_array = 5});
}

void write(json::Writer& w, const Clarification& c) {
  json::write_record(w, c, kClarificationFields);
}
void write(json::Writer& w, const ReadStep& r) {
  json::write_record(w, r, kReadStepFields);
}
// Writes through the same kReadTool that reading uses, so a type added there is covered in both
// directions.
void write(json::Writer& w, const ReadTool& t) {
  json::write_variant(w, t, kReadTool);
}
void write(json::Writer& w, const ReadRequest& r) {
  json::write_record(w, r, kReadRequestFields);
}
void write(json::Writer& w, const Attachment& a) {
  json::write_record(w, a, kAttachmentFields);
}
void write(json::Writer& w, const ManagerInfo& m) {
  json::write_record(w, m, kManagerFields);
}
void write(json::Writer& w, const ScriptPreview& s) {
  json::write_record(w, s, kPreviewFields);
}
void write(json::Writer& w, const Progress& p) {
  json::write_record(w, p, kProgressFields);
}

// Compares only the start of the text, with exact case and the opening bracket included. "(no se
// pudo abrir)" gives false; the same words after a leading space, or further into the text, give
// true. An empty text also gives true. The openings have to match the wording of the refusal
// texts, so a new or reworded refusal needs its opening listed here, or it counts as content the
// AI received.
bool read_allowed(std::string_view text) {
  for (std::string_view opening :
       {"(no se pudo", "(ese archivo", "(esa carpeta", "(archivo binario"})
    if (text.starts_with(opening)) return false;
  return true;
}

}  // namespace tevask::activities
