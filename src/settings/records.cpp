#include "settings/records.hpp"

#include <fmt/format.h>

namespace tevask::settings {

using json::read_fields;
using json::read_into;

namespace {

constexpr std::uint64_t bit(std::size_t index) {
  return std::uint64_t{1} << index;
}

template <class T>
Json optional_json(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json strings(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

template <class T>
Json list_json(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& item : list) out.push_back(to_json(item));
  return out;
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
  return kAiReadAccessIds[static_cast<std::size_t>(a)];
}
Json to_json(AiAutonomy a) {
  return kAiAutonomyIds[static_cast<std::size_t>(a)];
}

Json to_json(const ProviderSettings& p) {
  Json out = Json::object();
  out["model"] = optional_json(p.model);
  out["extraModels"] = strings(p.extra_models);
  out["modelPresets"] = p.model_presets ? strings(*p.model_presets) : Json(nullptr);
  out["baseUrl"] = optional_json(p.base_url);
  out["effort"] = p.effort ? Json(ai::effort_id(*p.effort)) : Json(nullptr);
  return out;
}

Json to_json(const SavedCommand& c) {
  Json out = Json::object();
  out["id"] = c.id;
  out["title"] = c.title;
  out["command"] = c.command;
  out["icon"] = c.icon;
  out["createdAt"] = c.created_at;
  out["folders"] = strings(c.folders);
  out["confirm"] = c.confirm;
  return out;
}

Json to_json(const FolderMeta& m) {
  Json out = Json::object();
  out["alias"] = optional_json(m.alias);
  out["color"] = optional_json(m.color);
  if (m.theme) out["theme"] = *m.theme;
  if (m.dir) out["dir"] = *m.dir;
  if (m.icon) out["icon"] = *m.icon;
  return out;
}

Json to_json(const TrustedScript& t) {
  return Json{{"folder", t.folder}, {"name", t.name}};
}

Json to_json(const AutostartCommand& a) {
  return Json{{"folder", a.folder}, {"command", a.command}};
}

Json to_json(const SessionLook& l) {
  Json out = Json::object();
  if (l.theme) out["theme"] = *l.theme;
  if (l.mono_font) out["monoFont"] = *l.mono_font;
  if (l.font_size) out["fontSize"] = *l.font_size;
  return out;
}

Json to_json(const Options& o) {
  Json out = Json::object();
  out["commands"] = o.commands;
  out["reads"] = o.reads;
  out["questions"] = o.questions;
  out["memory"] = o.memory;
  out["guides"] = o.guides;
  out["web"] = o.web;
  out["searchUrl"] = o.search_url;
  out["mcpUrl"] = o.mcp_url;
  return out;
}

Json to_json(const std::map<std::string, FolderMeta>& folder_meta) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(folder_meta.size());
  // The map's keys are unique and sorted already: append without the linear key search.
  for (const auto& [key, meta] : folder_meta) members.Container::emplace_back(key, to_json(meta));
  return out;
}

Json to_json(const std::vector<SavedCommand>& commands) {
  return list_json(commands);
}
Json to_json(const std::vector<TrustedScript>& scripts) {
  return list_json(scripts);
}
Json to_json(const std::vector<AutostartCommand>& autostart) {
  return list_json(autostart);
}

Json to_json(const Settings& s) {
  Json providers = Json::object();
  for (const auto& [provider, entry] : s.providers)
    providers[std::string(ai::provider_id(provider))] = to_json(entry);
  Json out = Json::object();
  out["onboardingDone"] = s.onboarding_done;
  out["activeProvider"] =
      s.active_provider ? Json(ai::provider_id(*s.active_provider)) : Json(nullptr);
  out["lastFolder"] = optional_json(s.last_folder);
  out["folders"] = strings(s.folders);
  out["providers"] = std::move(providers);
  out["commands"] = to_json(s.commands);
  out["folderMeta"] = to_json(s.folder_meta);
  out["trustedScripts"] = to_json(s.trusted_scripts);
  out["shareCommandNames"] = s.share_command_names;
  out["shareProjectContext"] = s.share_project_context;
  out["aiReadAccess"] = to_json(s.ai_read_access);
  out["agent"] = to_json(s.agent);
  out["aiAutonomy"] = to_json(s.ai_autonomy);
  out["autostart"] = to_json(s.autostart);
  out["interactivePrograms"] = strings(s.interactive_programs);
  out["plainPrograms"] = strings(s.plain_programs);
  out["favorites"] = strings(s.favorites);
  out["recentDirs"] = strings(s.recent_dirs);
  out["shell"] = optional_json(s.shell);
  out["sessionLook"] = to_json(s.session_look);
  out["restoreTerminals"] = s.restore_terminals;
  return out;
}

std::string Settings::serialize() const {
  return json::dump_pretty(to_json(*this));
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
