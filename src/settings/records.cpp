/*
 * Reads and writes the settings records as JSON from one field table per record. `deserialize`
 * hands a table and a default record to the shared reader, and the `write` overloads hand the same
 * table to a writer, so both directions agree on keys. `Settings::deserialize` parses the file's
 * text and the nested records are read from that tree; `serialize` goes the other way to indented
 * text. The `to_json` overloads run the same writers to build values instead of text. A member
 * added to a struct but not to its table is neither read nor written.
 */
#include "settings/records.hpp"

namespace tevask::settings {
namespace {

using P = json::Presence;
using json::field;
using json::named;
// Given to the optional members whose key is left out when they are unset. In a presentation that
// is the theme, directory and icon; the alias and colour do not carry it.
constexpr auto kWhenEmpty = json::Omit::WhenEmpty;
// The settings records refuse a recognised key given twice and have no array form.
constexpr auto kRefused = json::Repeats::Refused;

// The effort is held as an enum and goes through its id text, unlike the plain members around it.
constexpr std::array<json::Field<ProviderSettings>, 5> kProviderFields{{
    field<&ProviderSettings::model>("model", P::Defaulted),
    field<&ProviderSettings::extra_models>("extraModels", P::Defaulted),
    field<&ProviderSettings::model_presets>("modelPresets", P::Defaulted),
    field<&ProviderSettings::base_url>("baseUrl", P::Defaulted),
    named<&ProviderSettings::effort, &ai::effort_id>("effort", P::Defaulted),
}};

// Four keys are required, so a button lacking one of them is an error, not a button with blanks.
// One with just those four reads with creation time 0, no folders and no confirmation.
constexpr std::array<json::Field<SavedCommand>, 8> kSavedCommandFields{{
    field<&SavedCommand::id>("id", P::Required),
    field<&SavedCommand::title>("title", P::Required),
    field<&SavedCommand::command>("command", P::Required),
    field<&SavedCommand::icon>("icon", P::Required),
    field<&SavedCommand::created_at>("createdAt", P::Defaulted),
    field<&SavedCommand::folders>("folders", P::Defaulted),
    json::read_only<&SavedCommand::folder>("folder", P::Defaulted),
    field<&SavedCommand::confirm>("confirm", P::Defaulted),
}};

constexpr std::array<json::Field<FolderMeta>, 5> kFolderMetaFields{{
    field<&FolderMeta::alias>("alias", P::Defaulted),
    field<&FolderMeta::color>("color", P::Defaulted),
    field<&FolderMeta::theme, kWhenEmpty>("theme", P::Defaulted),
    field<&FolderMeta::dir, kWhenEmpty>("dir", P::Defaulted),
    field<&FolderMeta::icon, kWhenEmpty>("icon", P::Defaulted),
}};

// Both keys are required: the pair is what identifies an entry when it is looked up or removed.
constexpr std::array<json::Field<TrustedScript>, 2> kTrustedScriptFields{{
    field<&TrustedScript::folder>("folder", P::Required),
    field<&TrustedScript::name>("name", P::Required),
}};

constexpr std::array<json::Field<AutostartCommand>, 2> kAutostartFields{{
    field<&AutostartCommand::folder>("folder", P::Required),
    field<&AutostartCommand::command>("command", P::Required),
}};

// No limits are stated here. The theme list, the font name rule and the 10 to 20 size range belong
// to `clean_session_look`, so a look read from the file has not been through them.
constexpr std::array<json::Field<SessionLook>, 3> kLookFields{{
    field<&SessionLook::theme, kWhenEmpty>("theme", P::Defaulted),
    field<&SessionLook::mono_font, kWhenEmpty>("monoFont", P::Defaulted),
    field<&SessionLook::font_size, kWhenEmpty>("fontSize", P::Defaulted),
}};

constexpr std::array<json::Field<Options>, 8> kOptionsFields{{
    field<&Options::commands>("commands", P::Defaulted),
    field<&Options::reads>("reads", P::Defaulted),
    field<&Options::questions>("questions", P::Defaulted),
    field<&Options::memory>("memory", P::Defaulted),
    field<&Options::guides>("guides", P::Defaulted),
    field<&Options::web>("web", P::Defaulted),
    field<&Options::search_url>("searchUrl", P::Defaulted),
    field<&Options::mcp_url>("mcpUrl", P::Defaulted),
}};

// Keyed by provider id; a provider given twice keeps its later entry.
Result<void> read_providers(Settings& s, Json& v) {
  // Tested before the clear and the loop, since `get_ref` below throws on a value that is not an
  // object.
  if (!v.is_object()) return fail(json::invalid_type(v, "a map"));
  // The map in the file replaces whatever the starting record held instead of adding to it.
  s.providers.clear();
  for (auto& [key, value] : v.get_ref<Json::object_t&>()) {
    auto provider = ai::provider_from_name(key);
    // One unrecognised provider name fails the whole read; it is not skipped as an unknown key of
    // a record would be.
    if (!provider) return fail(std::move(provider.error()));
    ProviderSettings entry;
    if (auto r = json::take(entry, value); !r) return r;
    // Assigning is what makes the later entry win; a plain insert would keep the earlier one.
    s.providers.insert_or_assign(*provider, std::move(entry));
  }
  return {};
}

// Entries come out in the map's order, by provider value, whatever order they were read in.
// Without providers it writes an empty object.
void write_providers(json::Writer& w, const Settings& s) {
  w.begin_object();
  for (const auto& [provider, entry] : s.providers) {
    w.key(ai::provider_id(provider));
    write(w, entry);
  }
  w.end_object();
}

// Every key may be missing: it then keeps the default record's value.
constexpr std::array<json::Field<Settings>, 21> kSettingsFields{{
    field<&Settings::onboarding_done>("onboardingDone", P::Defaulted),
    named<&Settings::active_provider, &ai::provider_id>("activeProvider", P::Defaulted),
    field<&Settings::last_folder>("lastFolder", P::Defaulted),
    field<&Settings::folders>("folders", P::Defaulted),
    {"providers", P::Defaulted, &read_providers, &write_providers},
    field<&Settings::commands>("commands", P::Defaulted),
    field<&Settings::folder_meta>("folderMeta", P::Defaulted),
    field<&Settings::trusted_scripts>("trustedScripts", P::Defaulted),
    field<&Settings::share_command_names>("shareCommandNames", P::Defaulted),
    field<&Settings::share_project_context>("shareProjectContext", P::Defaulted),
    named<&Settings::ai_read_access, &read_access_id>("aiReadAccess", P::Defaulted),
    field<&Settings::agent>("agent", P::Defaulted),
    named<&Settings::ai_autonomy, &autonomy_id>("aiAutonomy", P::Defaulted),
    field<&Settings::autostart>("autostart", P::Defaulted),
    field<&Settings::interactive_programs>("interactivePrograms", P::Defaulted),
    field<&Settings::plain_programs>("plainPrograms", P::Defaulted),
    field<&Settings::favorites>("favorites", P::Defaulted),
    field<&Settings::recent_dirs>("recentDirs", P::Defaulted),
    field<&Settings::shell>("shell", P::Defaulted),
    field<&Settings::session_look>("sessionLook", P::Defaulted),
    field<&Settings::restore_terminals>("restoreTerminals", P::Defaulted),
}};

// `json::put` writes into a tree instead of text, and `take` hands the finished tree over, so it
// must come last.
template <class T>
Json list_json(const std::vector<T>& list) {
  json::TreeWriter w;
  json::put(w, list);
  return w.take();
}

}  // namespace

// These words are separate from the stored ids: `Delicate` gives "Delicate" here and "delicate"
// from `autonomy_id`. Changing one does not change the other.
std::string_view display_name(AiAutonomy a) {
  switch (a) {
    case AiAutonomy::Ask:
      return "Ask";
    case AiAutonomy::Delicate:
      return "Delicate";
    case AiAutonomy::Auto:
      return "Auto";
  }
  // Reached only by a value outside the enum; a new enumerator needs its own case or it ends here
  // as empty text.
  return "";
}

Result<ProviderSettings> ProviderSettings::deserialize(Json& v) {
  return json::read_record(v, ProviderSettings{}, kProviderFields,
                           {.name = "ProviderSettings", .repeats = kRefused});
}
Result<SavedCommand> SavedCommand::deserialize(Json& v) {
  return json::read_record(v, SavedCommand{}, kSavedCommandFields,
                           {.name = "SavedCommand", .repeats = kRefused});
}
Result<FolderMeta> FolderMeta::deserialize(Json& v) {
  return json::read_record(v, FolderMeta{}, kFolderMetaFields,
                           {.name = "FolderMeta", .repeats = kRefused});
}
Result<TrustedScript> TrustedScript::deserialize(Json& v) {
  return json::read_record(v, TrustedScript{}, kTrustedScriptFields,
                           {.name = "TrustedScript", .repeats = kRefused});
}
Result<AutostartCommand> AutostartCommand::deserialize(Json& v) {
  return json::read_record(v, AutostartCommand{}, kAutostartFields,
                           {.name = "AutostartCommand", .repeats = kRefused});
}
Result<SessionLook> SessionLook::deserialize(Json& v) {
  return json::read_record(v, SessionLook{}, kLookFields,
                           {.name = "SessionLook", .repeats = kRefused});
}
// Missing keys keep the values of `Options{}`: an object holding only `web` set to true gives web
// on with 24 commands, 24 reads and 6 questions.
Result<Options> Options::deserialize(Json& v) {
  return json::read_record(v, Options{}, kOptionsFields, {.name = "Options", .repeats = kRefused});
}

Result<Settings> Settings::deserialize(std::string_view text) {
  // Every member is walked in text order, so repeats are seen: a known key twice fails, a
  // provider or folder given twice keeps its later entry.
  auto parsed = json::parse(text, json::Duplicates::KeepAll);
  // Text that is not valid JSON stops here, before any field is looked at. The caller gets a
  // complete record or an error, not a half-filled one.
  if (!parsed) return fail(std::move(parsed.error()));
  return json::read_record(*parsed, Settings{}, kSettingsFields,
                           {.name = "Settings", .repeats = kRefused, .name_errors = true});
}

// Goes through the `Settings` overload of `write` below, so the file and the command results share
// key order and omitted keys.
std::string Settings::serialize() const {
  return json::to_text(*this, json::Style::Indented);
}

void write(json::Writer& w, const ProviderSettings& p) {
  json::write_record(w, p, kProviderFields);
}
void write(json::Writer& w, const SavedCommand& c) {
  json::write_record(w, c, kSavedCommandFields);
}
void write(json::Writer& w, const FolderMeta& m) {
  json::write_record(w, m, kFolderMetaFields);
}
void write(json::Writer& w, const TrustedScript& t) {
  json::write_record(w, t, kTrustedScriptFields);
}
void write(json::Writer& w, const AutostartCommand& a) {
  json::write_record(w, a, kAutostartFields);
}
void write(json::Writer& w, const SessionLook& l) {
  json::write_record(w, l, kLookFields);
}
void write(json::Writer& w, const Options& o) {
  json::write_record(w, o, kOptionsFields);
}
// The map has an overload of its own so that it can also be sent alone, without the rest of the
// settings. Keys come out sorted by bytes.
void write(json::Writer& w, const std::map<std::string, FolderMeta>& folder_meta) {
  json::put(w, folder_meta);
}
void write(json::Writer& w, const Settings& s) {
  json::write_record(w, s, kSettingsFields);
}

// The enum becomes its id text, so `AiReadAccess::Allow` is sent as "allow", the same word the
// decoder below accepts.
Json to_json(AiReadAccess a) {
  return read_access_id(a);
}
Json to_json(AiAutonomy a) {
  return autonomy_id(a);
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
// The three list forms go through `list_json` because the `write` overloads here cover single
// records and the presentation map, not vectors.
Json to_json(const std::vector<SavedCommand>& commands) {
  return list_json(commands);
}
Json to_json(const std::vector<TrustedScript>& scripts) {
  return list_json(scripts);
}
Json to_json(const std::vector<AutostartCommand>& autostart) {
  return list_json(autostart);
}

}  // namespace tevask::settings

namespace tevask::json {

// The index is the position of the text in the id list and is cast straight to the enum, so the
// list and the enumerators must keep the same order. "never" is at 2, which is `Never`; swapping
// two names would silently swap their meanings.
Result<settings::AiReadAccess> Codec<settings::AiReadAccess>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum AiReadAccess", settings::kAiReadAccessIds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<settings::AiReadAccess>(*index);
}

// Relies on the same matching order: "ask", "delicate" and "auto" are 0, 1 and 2, as in
// `AiAutonomy`. When no index comes back, the error is passed on instead of falling back to a
// default.
Result<settings::AiAutonomy> Codec<settings::AiAutonomy>::decode(const Json& v) {
  auto index = decode_unit_variant(v, "enum AiAutonomy", settings::kAiAutonomyIds);
  if (!index) return fail(std::move(index.error()));
  return static_cast<settings::AiAutonomy>(*index);
}

}  // namespace tevask::json
