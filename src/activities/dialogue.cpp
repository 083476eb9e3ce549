#include "activities/dialogue.hpp"

#include "activities/reading.hpp"

namespace tevask::activities {
namespace {

using P = Presence;

const std::array<Field<Clarification>, 2> kClarificationFields{{
    {"question", P::Required, &member<&Clarification::question>},
    {"answer", P::Required, &member<&Clarification::answer>},
}};

const std::array<Field<ReadStep>, 3> kReadStepFields{{
    {"label", P::Required, &member<&ReadStep::label>},
    {"allowed", P::Required, &member<&ReadStep::allowed>},
    {"observation", P::Required, &member<&ReadStep::observation>},
}};

const std::array<Field<ReadTool>, 2> kListFields{{
    {"dir", P::Required, &member<&ReadTool::dir>},
    {"pattern", P::Nullable, &member<&ReadTool::pattern>},
}};
const std::array<Field<ReadTool>, 1> kViewFields{{
    {"path", P::Required, &member<&ReadTool::path>},
}};
const std::array<Field<ReadTool>, 1> kFindDirsFields{{
    {"name", P::Required, &member<&ReadTool::name>},
}};

const std::array<Field<ReadRequest>, 2> kReadRequestFields{{
    {"tool", P::Required, &member<&ReadRequest::tool>},
    {"label", P::Required, &member<&ReadRequest::label>},
}};

const std::array<Field<Attachment>, 2> kAttachmentFields{{
    {"label", P::Required, &member<&Attachment::label>},
    {"text", P::Required, &member<&Attachment::text>},
}};

const std::array<Field<ManagerInfo>, 2> kManagerFields{{
    {"name", P::Required, &member<&ManagerInfo::name>},
    {"detectedBy", P::Required, &member<&ManagerInfo::detected_by>},
}};

const std::array<Field<ScriptPreview>, 5> kPreviewFields{{
    {"name", P::Required, &member<&ScriptPreview::name>},
    {"command", P::Required, &member<&ScriptPreview::command>},
    {"dir", P::Required, &member<&ScriptPreview::dir>},
    {"manager", P::Required, &member<&ScriptPreview::manager>},
    {"runLine", P::Required, &member<&ScriptPreview::run_line>},
}};

const std::array<Field<Progress>, 5> kProgressFields{{
    {"scannedFiles", P::Required, &member<&Progress::scanned_files>},
    {"scannedDirs", P::Required, &member<&Progress::scanned_dirs>},
    {"skipped", P::Required, &member<&Progress::skipped>},
    {"bytes", P::Required, &member<&Progress::bytes>},
    {"current", P::Nullable, &member<&Progress::current>},
}};

}  // namespace

ReadTool ReadTool::list(std::string dir, std::optional<std::string> pattern) {
  ReadTool t;
  t.type = Type::List;
  t.dir = std::move(dir);
  t.pattern = std::move(pattern);
  return t;
}
ReadTool ReadTool::view(std::string path) {
  ReadTool t;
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

Result<Clarification> Clarification::deserialize(Json& v) {
  return read_fields(v, Clarification{}, kClarificationFields, 2, "Clarification");
}
Result<ReadStep> ReadStep::deserialize(Json& v) {
  return read_fields(v, ReadStep{}, kReadStepFields, 3, "ReadStep");
}
Result<ReadTool> ReadTool::deserialize(Json& v) {
  auto tag = read_tag(v, "type", kReadToolTypes, "internally tagged enum ReadTool");
  if (!tag) return fail(std::move(tag.error()));
  ReadTool base;
  base.type = static_cast<Type>(*tag);
  switch (base.type) {
    case Type::List:
      return read_fields(v, base, kListFields, 2, "List", 1);
    case Type::View:
      return read_fields(v, base, kViewFields, 1, "View", 1);
    case Type::FindDirs:
      return read_fields(v, base, kFindDirsFields, 1, "FindDirs", 1);
  }
  return fail("unknown ReadTool");
}
Result<ReadRequest> ReadRequest::deserialize(Json& v) {
  return read_fields(v, ReadRequest{}, kReadRequestFields, 2, "ReadRequest");
}
Result<Attachment> Attachment::deserialize(Json& v) {
  return read_fields(v, Attachment{}, kAttachmentFields, 2, "Attachment");
}
Result<ManagerInfo> ManagerInfo::deserialize(Json& v) {
  // A record of the package-script detection, whose rules refuse a repeated key.
  return read_fields(v, ManagerInfo{}, kManagerFields, 2, "ManagerInfo", 0, Repeats::Refused);
}
Result<ScriptPreview> ScriptPreview::deserialize(Json& v) {
  return read_fields(v, ScriptPreview{}, kPreviewFields, 5, "ScriptPreview");
}
Result<Progress> Progress::deserialize(Json& v) {
  return read_fields(v, Progress{}, kProgressFields, 5, "Progress");
}

void write(json::Writer& w, const Clarification& c) {
  w.begin_object();
  w.text("question", c.question);
  w.text("answer", c.answer);
  w.end_object();
}

void write(json::Writer& w, const ReadStep& r) {
  w.begin_object();
  w.text("label", r.label);
  w.flag("allowed", r.allowed);
  w.text("observation", r.observation);
  w.end_object();
}

void write(json::Writer& w, const ReadTool& t) {
  w.begin_object();
  w.text("type", kReadToolTypes.name(t.type));
  switch (t.type) {
    case ReadTool::Type::List:
      w.text("dir", t.dir);
      w.opt_text("pattern", t.pattern);
      break;
    case ReadTool::Type::View:
      w.text("path", t.path);
      break;
    case ReadTool::Type::FindDirs:
      w.text("name", t.name);
      break;
  }
  w.end_object();
}

void write(json::Writer& w, const ReadRequest& r) {
  w.begin_object();
  w.key("tool");
  write(w, r.tool);
  w.text("label", r.label);
  w.end_object();
}

void write(json::Writer& w, const Attachment& a) {
  w.begin_object();
  w.text("label", a.label);
  w.text("text", a.text);
  w.end_object();
}

void write(json::Writer& w, const ManagerInfo& m) {
  w.begin_object();
  w.text("name", m.name);
  w.text("detectedBy", m.detected_by);
  w.end_object();
}

void write(json::Writer& w, const ScriptPreview& s) {
  w.begin_object();
  w.text("name", s.name);
  w.text("command", s.command);
  w.text("dir", s.dir);
  w.key("manager");
  write(w, s.manager);
  w.text("runLine", s.run_line);
  w.end_object();
}

void write(json::Writer& w, const Progress& p) {
  w.begin_object();
  w.field_uint("scannedFiles", p.scanned_files);
  w.field_uint("scannedDirs", p.scanned_dirs);
  w.field_uint("skipped", p.skipped);
  w.field_uint("bytes", p.bytes);
  w.opt_text("current", p.current);
  w.end_object();
}

bool read_allowed(std::string_view text) {
  for (std::string_view opening :
       {"(no se pudo", "(ese archivo", "(esa carpeta", "(archivo binario"})
    if (text.starts_with(opening)) return false;
  return true;
}

}  // namespace tevask::activities
