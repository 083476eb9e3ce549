// The agent's four tools on the files of the active folder: read lines, search a literal text,
// create a new file and replace one unique piece of text. Each answers with one text for the
// model: the value is the result text, the error the error text. They block on the disk, so
// they run on a worker of the blocking pool; none keeps anything between calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "agent/tool.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace tevask::agent {

inline constexpr std::size_t kReadLines = 160;
inline constexpr std::size_t kReadChars = 10'000;
inline constexpr std::size_t kSearchEntries = 5'000;
inline constexpr std::size_t kSearchMatches = 40;
inline constexpr std::size_t kMatchChars = 180;

// The records of the four tools, in offering order. Each runs on a worker of the blocking pool
// in its proposal's destination, the activity's working folder.
[[nodiscard]] std::span<const ToolRecord> file_tool_records();

inline constexpr std::string_view kLinkedFile =
    "El archivo tiene más de un enlace: léelo solo con permiso del usuario.";

// Runs one of the four tools in `folder` with the model's arguments, on the caller's thread.
// An argument that is missing or of another JSON type counts as the empty text.
[[nodiscard]] Result<std::string> run_file_tool(std::string_view name,
                                                const std::filesystem::path& folder,
                                                const Json& args,
                                                Approval approval = Approval::Given);

// `linea`: the first line is 1; 0 reads from the first line too.
[[nodiscard]] Result<std::string> leer_lineas(const std::filesystem::path& folder,
                                              std::string_view ruta, std::uint64_t linea,
                                              Approval approval = Approval::Given);
[[nodiscard]] Result<std::string> buscar_texto(const std::filesystem::path& folder,
                                               std::string_view texto,
                                               Approval approval = Approval::Given);

// Whether `ruta` in `folder` names a regular file with more than one link: reading it needs
// the user's approval.
[[nodiscard]] bool read_needs_approval(const std::filesystem::path& folder, std::string_view ruta);
[[nodiscard]] Result<std::string> crear_archivo(const std::filesystem::path& folder,
                                                std::string_view ruta, std::string_view contenido);
[[nodiscard]] Result<std::string> editar_archivo(const std::filesystem::path& folder,
                                                 std::string_view ruta, std::string_view antes,
                                                 std::string_view despues);

}  // namespace tevask::agent
