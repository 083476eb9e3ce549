// The user's preferences and the sidebar's sessions as one record, with the records nested in
// it. Each record's JSON form sits beside it: a strict reader and an exact writer. The same
// writers give the indented `settings.json` and the compact forms of command results.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/provider.hpp"
#include "base/enum_names.hpp"
#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"

namespace tevask::settings {

enum class AiReadAccess : std::uint8_t { Ask, Allow, Never };
inline constexpr EnumNames<AiReadAccess, 3> kAiReadAccessIds{{"ask", "allow", "never"}};

enum class AiAutonomy : std::uint8_t { Ask, Delicate, Auto };
inline constexpr EnumNames<AiAutonomy, 3> kAiAutonomyIds{{"ask", "delicate", "auto"}};
// The word the agent is told after "Modo de permisos: ".
[[nodiscard]] std::string_view display_name(AiAutonomy a);

[[nodiscard]] inline std::string_view read_access_id(AiReadAccess a) {
  return kAiReadAccessIds.name(a);
}
[[nodiscard]] inline std::string_view autonomy_id(AiAutonomy a) {
  return kAiAutonomyIds.name(a);
}

struct ProviderSettings {
  std::optional<std::string> model;
  std::vector<std::string> extra_models;
  // Present and not empty: offered in place of the built-in list.
  std::optional<std::vector<std::string>> model_presets;
  std::optional<std::string> base_url;
  std::optional<ai::Effort> effort;
  bool operator==(const ProviderSettings&) const = default;
  static Result<ProviderSettings> deserialize(Json& value);
};

struct SavedCommand {
  std::string id;
  std::string title;
  std::string command;
  std::string icon;
  std::uint64_t created_at = 0;
  std::vector<std::string> folders;
  bool confirm = false;
  // Older one-folder form: read, merged into `folders` at load, never written.
  std::optional<std::string> folder;
  bool operator==(const SavedCommand&) const = default;
  static Result<SavedCommand> deserialize(Json& value);
};

struct FolderMeta {
  std::optional<std::string> alias;
  std::optional<std::string> color;
  std::optional<std::string> theme;
  std::optional<std::string> dir;
  std::optional<std::string> icon;
  bool operator==(const FolderMeta&) const = default;
  // The page's `meta` argument reads the same way.
  static Result<FolderMeta> deserialize(Json& value);
};

struct TrustedScript {
  std::string folder;
  std::string name;
  bool operator==(const TrustedScript&) const = default;
  static Result<TrustedScript> deserialize(Json& value);
};

struct AutostartCommand {
  std::string folder;
  std::string command;
  bool operator==(const AutostartCommand&) const = default;
  static Result<AutostartCommand> deserialize(Json& value);
};

struct SessionLook {
  std::optional<std::string> theme;
  std::optional<std::string> mono_font;
  std::optional<std::uint8_t> font_size;
  bool operator==(const SessionLook&) const = default;
  static Result<SessionLook> deserialize(Json& value);
};

// The agent's limits and switches. The reader takes any limit; the command checks ranges.
struct Options {
  std::uint64_t commands = 24;
  std::uint64_t reads = 24;
  std::uint64_t questions = 6;
  bool memory = true;
  bool guides = true;
  bool web = false;
  std::string search_url;
  std::string mcp_url;
  bool operator==(const Options&) const = default;
  static Result<Options> deserialize(Json& value);
};

struct Settings {
  bool onboarding_done = false;
  std::optional<ai::Provider> active_provider;
  std::optional<std::string> last_folder;
  std::vector<std::string> folders;
  std::map<ai::Provider, ProviderSettings> providers;  // in provider index order
  std::vector<SavedCommand> commands;
  std::map<std::string, FolderMeta> folder_meta;  // keys in byte order
  std::vector<TrustedScript> trusted_scripts;
  bool share_command_names = true;
  bool share_project_context = true;
  AiReadAccess ai_read_access = AiReadAccess::Allow;
  Options agent;
  AiAutonomy ai_autonomy = AiAutonomy::Delicate;
  std::vector<AutostartCommand> autostart;
  std::vector<std::string> interactive_programs;
  std::vector<std::string> plain_programs;
  std::vector<std::string> favorites;
  std::vector<std::string> recent_dirs;
  std::optional<std::string> shell;
  SessionLook session_look;
  bool restore_terminals = true;

  bool operator==(const Settings&) const = default;

  // The text of `settings.json` in; the whole record or the first problem. Keys missing from
  // the file take the default record's values; unknown keys are skipped.
  [[nodiscard]] static Result<Settings> deserialize(std::string_view text);
  // Two-space indentation, "\n" line breaks, no final newline.
  [[nodiscard]] std::string serialize() const;
};

// The JSON forms, in the file's key order, written once against `json::Writer`: indented for
// the file, compact (`json::to_text`) or as values (`to_json`) for command results and the
// app-state snapshot (`folderMeta` map, trusted scripts, autostart list, look, agent options,
// saved commands).
void write(json::Writer& w, const ProviderSettings& p);
void write(json::Writer& w, const SavedCommand& c);
void write(json::Writer& w, const FolderMeta& m);
void write(json::Writer& w, const TrustedScript& t);
void write(json::Writer& w, const AutostartCommand& a);
void write(json::Writer& w, const SessionLook& l);
void write(json::Writer& w, const Options& o);
void write(json::Writer& w, const std::map<std::string, FolderMeta>& folder_meta);
void write(json::Writer& w, const Settings& s);

[[nodiscard]] Json to_json(const ProviderSettings& p);
[[nodiscard]] Json to_json(const SavedCommand& c);
[[nodiscard]] Json to_json(const FolderMeta& m);
[[nodiscard]] Json to_json(const TrustedScript& t);
[[nodiscard]] Json to_json(const AutostartCommand& a);
[[nodiscard]] Json to_json(const SessionLook& l);
[[nodiscard]] Json to_json(const Options& o);
[[nodiscard]] Json to_json(const Settings& s);
[[nodiscard]] Json to_json(const std::map<std::string, FolderMeta>& folder_meta);
[[nodiscard]] Json to_json(const std::vector<SavedCommand>& commands);
[[nodiscard]] Json to_json(const std::vector<TrustedScript>& scripts);
[[nodiscard]] Json to_json(const std::vector<AutostartCommand>& autostart);
[[nodiscard]] Json to_json(AiReadAccess a);
[[nodiscard]] Json to_json(AiAutonomy a);

}  // namespace tevask::settings

namespace tevask::json {

template <>
struct Codec<settings::AiReadAccess> {
  static Result<settings::AiReadAccess> decode(const Json& v);
};
template <>
struct Codec<settings::AiAutonomy> {
  static Result<settings::AiAutonomy> decode(const Json& v);
};
}  // namespace tevask::json
