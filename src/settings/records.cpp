#include "settings/records.hpp"

#include <fmt/format.h>

#include "base/json_writer.hpp"

namespace tevask::settings {

using json::read_fields;
using json::read_into;

namespace {

constexpr std::uint64_t bit(std::size_t index) {
  return std::uint64_t{1} << index;
}

template <class T>
void write_list(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const auto& item : list) write(w, item);
  w.end_array();
}

constexpr std::array<std::string_view, 21> kSettingsKeys = {"onboardingDone",
                                                            "activeProvider",
                                                            "lastFolder",
                                                            "folders",
                                                            "providers",
                                                            "commands",
                                                            "folderMeta",
                                                            "trustedScripts",
                                                            "shareCommandNames",
                                                            "shareProjectContext",
                                                            "aiReadAccess",
                                                            "agent",
                                                            "aiAutonomy",
                                                            "autostart",
                                                            "interactivePrograms",
                                                            "plainPrograms",
                                                            "favorites",
                                                            "recentDirs",
                                                            "shell",
                                                            "sessionLook",
                                                            "restoreTerminals"};

Result<std::map<ai::Provider, ProviderSettings>> read_providers(const Json& v) {
  if (!v.is_object()) return fail(json::invalid_type(v, "a map"));
  std::map<ai::Provider, ProviderSettings> out;
  for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
    auto provider = ai::provider_from_name(key);
    if (!provider) return fail(std::move(provider.error()));
    auto entry = json::decode<ProviderSettings>(value);
    if (!entry) return fail(std::move(entry.error()));
    out.insert_or_assign(*provider, std::move(*entry));  // a repeated id: the later one counts
  }
  return out;
}

}  // namespace

std::string_view display_name(AiAutonomy a) {
  switch (a) {
    case AiAutonomy::Ask:
      return "Ask";
    case AiAutonomy::Delicate:
      return "Delicate";
    case AiAutonomy::Auto:
      return "Auto";
  }
  return "";
}

std::optional<FolderMetaField> folder_meta_field(std::string_view key) {
  for (std::size_t i = 0; i < kFolderMetaKeys.size(); ++i)
    if (kFolderMetaKeys[i] == key) return static_cast<FolderMetaField>(i);
  return std::nullopt;
}

std::optional<OptionsField> options_field(std::string_view key) {
  for (std::size_t i = 0; i < kOptionsKeys.size(); ++i)
    if (kOptionsKeys[i] == key) return static_cast<OptionsField>(i);
  return std::nullopt;
}

Json to_json(AiReadAccess a) {
  return kAiReadAccessIds.name(a);
}
Json to_json(AiAutonomy a) {
  return kAiAutonomyIds.name(a);
}

void write(json::Writer& w, const ProviderSettings& p) {
  w.begin_object();
  w.opt_text("model", p.model);
  w.strings("extraModels", p.extra_models);
  w.key("modelPresets");
  p.model_presets ? w.strings(*p.model_presets) : w.null();
  w.opt_text("baseUrl", p.base_url);
  w.key("effort");
  p.effort ? w.string(ai::effort_id(*p.effort)) : w.null();
  w.end_object();
}

void write(json::Writer& w, const SavedCommand& c) {
  w.begin_object();
  w.text("id", c.id);
  w.text("title", c.title);
  w.text("command", c.command);
  w.text("icon", c.icon);
  w.field_uint("createdAt", c.created_at);
  w.strings("folders", c.folders);
  w.flag("confirm", c.confirm);
  w.end_object();
}

void write(json::Writer& w, const FolderMeta& m) {
  w.begin_object();
  w.opt_text("alias", m.alias);
  w.opt_text("color", m.color);
  if (m.theme) w.text("theme", *m.theme);
  if (m.dir) w.text("dir", *m.dir);
  if (m.icon) w.text("icon", *m.icon);
  w.end_object();
}

void write(json::Writer& w, const TrustedScript& t) {
  w.begin_object();
  w.text("folder", t.folder);
  w.text("name", t.name);
  w.end_object();
}

void write(json::Writer& w, const AutostartCommand& a) {
  w.begin_object();
  w.text("folder", a.folder);
  w.text("command", a.command);
  w.end_object();
}

void write(json::Writer& w, const SessionLook& l) {
  w.begin_object();
  if (l.theme) w.text("theme", *l.theme);
  if (l.mono_font) w.text("monoFont", *l.mono_font);
  if (l.font_size) w.field_uint("fontSize", *l.font_size);
  w.end_object();
}

void write(json::Writer& w, const Options& o) {
  w.begin_object();
  w.field_uint("commands", o.commands);
  w.field_uint("reads", o.reads);
  w.field_uint("questions", o.questions);
  w.flag("memory", o.memory);
  w.flag("guides", o.guides);
  w.flag("web", o.web);
  w.text("searchUrl", o.search_url);
  w.text("mcpUrl", o.mcp_url);
  w.end_object();
}

void write(json::Writer& w, const std::map<std::string, FolderMeta>& folder_meta) {
  w.begin_object();
  for (const auto& [id, meta] : folder_meta) {
    w.key(id);
    write(w, meta);
  }
  w.end_object();
}

void write(json::Writer& w, const Settings& s) {
  w.begin_object();
  w.flag("onboardingDone", s.onboarding_done);
  w.key("activeProvider");
  s.active_provider ? w.string(ai::provider_id(*s.active_provider)) : w.null();
  w.opt_text("lastFolder", s.last_folder);
  w.strings("folders", s.folders);
  w.key("providers");
  w.begin_object();
  for (const auto& [provider, entry] : s.providers) {
    w.key(ai::provider_id(provider));
    write(w, entry);
  }
  w.end_object();
  w.key("commands");
  write_list(w, s.commands);
  w.key("folderMeta");
  write(w, s.folder_meta);
  w.key("trustedScripts");
  write_list(w, s.trusted_scripts);
  w.flag("shareCommandNames", s.share_command_names);
  w.flag("shareProjectContext", s.share_project_context);
  w.text("aiReadAccess", kAiReadAccessIds.name(s.ai_read_access));
  w.key("agent");
  write(w, s.agent);
  w.text("aiAutonomy", kAiAutonomyIds.name(s.ai_autonomy));
  w.key("autostart");
  write_list(w, s.autostart);
  w.strings("interactivePrograms", s.interactive_programs);
  w.strings("plainPrograms", s.plain_programs);
  w.strings("favorites", s.favorites);
  w.strings("recentDirs", s.recent_dirs);
  w.opt_text("shell", s.shell);
  w.key("sessionLook");
  write(w, s.session_look);
  w.flag("restoreTerminals", s.restore_terminals);
  w.end_object();
}

Json to_json(const ProviderSettings& p) {
  return json::to_tree(p);
}
Json to_json(const SavedCommand& c) {
  return json::to_tree(c);
}
Json to_json(const FolderMeta& m) {
  return json::to_tree(m);
}
Json to_json(const TrustedScript& t) {
  return json::to_tree(t);
}
Json to_json(const AutostartCommand& a) {
  return json::to_tree(a);
}
Json to_json(const SessionLook& l) {
  return json::to_tree(l);
}
Json to_json(const Options& o) {
  return json::to_tree(o);
}
Json to_json(const Settings& s) {
  return json::to_tree(s);
}
Json to_json(const std::map<std::string, FolderMeta>& folder_meta) {
  return json::to_tree(folder_meta);
}

namespace {

template <class T>
Json list_json(const std::vector<T>& list) {
  json::TreeWriter w;
  write_list(w, list);
  return w.take();
}

}  // namespace

Json to_json(const std::vector<SavedCommand>& commands) {
  return list_json(commands);
}
Json to_json(const std::vector<TrustedScript>& scripts) {
  return list_json(scripts);
}
Json to_json(const std::vector<AutostartCommand>& autostart) {
  return list_json(autostart);
}

std::string Settings::serialize() const {
  return json::to_text(*this, json::Style::Indented);
}

Result<Settings> Settings::deserialize(std::string_view text) {
  // Every member is walked in text order, so repeats are seen: a known key twice fails, a
  // provider or folder given twice keeps its later entry.
  auto parsed = json::parse(text, json::Duplicates::KeepAll);
  if (!parsed) return fail(std::move(parsed.error()));
  Settings s;
  auto seen = read_fields(*parsed, "struct Settings", kSettingsKeys,
                          [&](std::size_t field, const Json& v) -> Result<void> {
                            Result<void> r;
                            switch (field) {
                              case 0:
                                r = read_into(s.onboarding_done, v);
                                break;
                              case 1:
                                r = read_into(s.active_provider, v);
                                break;
                              case 2:
                                r = read_into(s.last_folder, v);
                                break;
                              case 3:
                                r = read_into(s.folders, v);
                                break;
                              case 4: {
                                auto providers = read_providers(v);
                                if (providers)
                                  s.providers = std::move(*providers);
                                else
                                  r = fail(std::move(providers.error()));
                                break;
                              }
                              case 5:
                                r = read_into(s.commands, v);
                                break;
                              case 6:
                                r = read_into(s.folder_meta, v);
                                break;
                              case 7:
                                r = read_into(s.trusted_scripts, v);
                                break;
                              case 8:
                                r = read_into(s.share_command_names, v);
                                break;
                              case 9:
                                r = read_into(s.share_project_context, v);
                                break;
                              case 10:
                                r = read_into(s.ai_read_access, v);
                                break;
                              case 11:
                                r = read_into(s.agent, v);
                                break;
                              case 12:
                                r = read_into(s.ai_autonomy, v);
                                break;
                              case 13:
                                r = read_into(s.autostart, v);
                                break;
                              case 14:
                                r = read_into(s.interactive_programs, v);
                                break;
                              case 15:
                                r = read_into(s.plain_programs, v);
                                break;
                              case 16:
                                r = read_into(s.favorites, v);
                                break;
                              case 17:
                                r = read_into(s.recent_dirs, v);
                                break;
                              case 18:
                                r = read_into(s.shell, v);
                                break;
                              case 19:
                                r = read_into(s.session_look, v);
                                break;
                              case 20:
                                r = read_into(s.restore_terminals, v);
                                break;
                              default:
                                break;
                            }
                            if (!r)
                              return fail(fmt::format("`{}`: {}", kSettingsKeys[field], r.error()));
                            return {};
                          });
  if (!seen) return fail(std::move(seen.error()));
  return s;
}

}  // namespace tevask::settings

namespace tevask::json {

using namespace settings;

Result<AiReadAccess> Codec<AiReadAccess>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum AiReadAccess", kAiReadAccessIds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<AiReadAccess>(*index);
}

Result<AiAutonomy> Codec<AiAutonomy>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum AiAutonomy", kAiAutonomyIds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<AiAutonomy>(*index);
}

Result<ProviderSettings> Codec<ProviderSettings>::decode(const Json& v) {
  static constexpr std::array<std::string_view, 5> keys = {"model", "extraModels", "modelPresets",
                                                           "baseUrl", "effort"};
  ProviderSettings p;
  auto seen = read_fields(v, "struct ProviderSettings", keys,
                          [&](std::size_t field, const Json& m) -> Result<void> {
                            switch (field) {
                              case 0:
                                return read_into(p.model, m);
                              case 1:
                                return read_into(p.extra_models, m);
                              case 2:
                                return read_into(p.model_presets, m);
                              case 3:
                                return read_into(p.base_url, m);
                              default:
                                return read_into(p.effort, m);
                            }
                          });
  if (!seen) return fail(std::move(seen.error()));
  return p;
}

Result<SavedCommand> Codec<SavedCommand>::decode(const Json& v) {
  static constexpr std::array<std::string_view, 8> keys = {
      "id", "title", "command", "icon", "createdAt", "folders", "folder", "confirm"};
  SavedCommand c;
  auto seen = read_fields(v, "struct SavedCommand", keys,
                          [&](std::size_t field, const Json& m) -> Result<void> {
                            switch (field) {
                              case 0:
                                return read_into(c.id, m);
                              case 1:
                                return read_into(c.title, m);
                              case 2:
                                return read_into(c.command, m);
                              case 3:
                                return read_into(c.icon, m);
                              case 4:
                                return read_into(c.created_at, m);
                              case 5:
                                return read_into(c.folders, m);
                              case 6:
                                return read_into(c.folder, m);
                              default:
                                return read_into(c.confirm, m);
                            }
                          });
  if (!seen) return fail(std::move(seen.error()));
  for (std::size_t required = 0; required < 4; ++required)
    if (!(*seen & bit(required))) return fail(missing_field(keys[required]));
  return c;
}

Result<FolderMeta> Codec<FolderMeta>::decode(const Json& v) {
  FolderMeta m;
  auto seen = read_fields(v, "struct FolderMeta", kFolderMetaKeys,
                          [&](std::size_t field, const Json& x) -> Result<void> {
                            switch (static_cast<FolderMetaField>(field)) {
                              case FolderMetaField::Alias:
                                return read_into(m.alias, x);
                              case FolderMetaField::Color:
                                return read_into(m.color, x);
                              case FolderMetaField::Theme:
                                return read_into(m.theme, x);
                              case FolderMetaField::Dir:
                                return read_into(m.dir, x);
                              case FolderMetaField::Icon:
                                return read_into(m.icon, x);
                            }
                            return {};
                          });
  if (!seen) return fail(std::move(seen.error()));
  return m;
}

namespace {

// The two-text records: both members required, strings only.
template <class T>
Result<T> decode_pair(const Json& v, std::string_view record,
                      const std::array<std::string_view, 2>& keys, std::string T::*first,
                      std::string T::*second) {
  T out;
  auto seen = read_fields(v, record, keys, [&](std::size_t field, const Json& m) -> Result<void> {
    return read_into(field == 0 ? out.*first : out.*second, m);
  });
  if (!seen) return fail(std::move(seen.error()));
  for (std::size_t required = 0; required < 2; ++required)
    if (!(*seen & bit(required))) return fail(missing_field(keys[required]));
  return out;
}

}  // namespace

Result<TrustedScript> Codec<TrustedScript>::decode(const Json& v) {
  return decode_pair<TrustedScript>(v, "struct TrustedScript", {"folder", "name"},
                                    &TrustedScript::folder, &TrustedScript::name);
}

Result<AutostartCommand> Codec<AutostartCommand>::decode(const Json& v) {
  return decode_pair<AutostartCommand>(v, "struct AutostartCommand", {"folder", "command"},
                                       &AutostartCommand::folder, &AutostartCommand::command);
}

Result<SessionLook> Codec<SessionLook>::decode(const Json& v) {
  static constexpr std::array<std::string_view, 3> keys = {"theme", "monoFont", "fontSize"};
  SessionLook l;
  auto seen = read_fields(v, "struct SessionLook", keys,
                          [&](std::size_t field, const Json& m) -> Result<void> {
                            switch (field) {
                              case 0:
                                return read_into(l.theme, m);
                              case 1:
                                return read_into(l.mono_font, m);
                              default:
                                return read_into(l.font_size, m);
                            }
                          });
  if (!seen) return fail(std::move(seen.error()));
  return l;
}

Result<Options> Codec<Options>::decode(const Json& v) {
  Options o;
  auto seen = read_fields(v, "struct Options", kOptionsKeys,
                          [&](std::size_t field, const Json& m) -> Result<void> {
                            switch (static_cast<OptionsField>(field)) {
                              case OptionsField::Commands:
                                return read_into(o.commands, m);
                              case OptionsField::Reads:
                                return read_into(o.reads, m);
                              case OptionsField::Questions:
                                return read_into(o.questions, m);
                              case OptionsField::Memory:
                                return read_into(o.memory, m);
                              case OptionsField::Guides:
                                return read_into(o.guides, m);
                              case OptionsField::Web:
                                return read_into(o.web, m);
                              case OptionsField::SearchUrl:
                                return read_into(o.search_url, m);
                              case OptionsField::McpUrl:
                                return read_into(o.mcp_url, m);
                            }
                            return {};
                          });
  if (!seen) return fail(std::move(seen.error()));
  return o;
}

}  // namespace tevask::json
