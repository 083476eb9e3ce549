// The fixed knowledge completion starts from before any program is asked: the programs it
// always offers, the helpers after a pipe, the programs whose help it reads, and the common
// options and subcommands of well-known tools, each explained in a few Spanish words.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tevask::complete {

struct TableRow {
  std::string_view word;
  std::string_view description;
};

inline constexpr std::array<std::string_view, 15> BUILTIN_PROGRAMS{
    "git", "npm",  "pnpm", "yarn", "bun", "docker", "cargo", "python",
    "pip", "node", "npx",  "code", "cd",  "ls",     "dir"};

inline constexpr std::array<TableRow, 15> POWERSHELL_PIPE_HELPERS{{
    {"Where-Object", "Quedarse con los que cumplan algo"},
    {"Select-Object", "Elegir columnas o los primeros"},
    {"Sort-Object", "Ordenar"},
    {"ForEach-Object", "Hacer algo con cada uno"},
    {"Select-String", "Buscar un texto"},
    {"Measure-Object", "Contar, sumar o promediar"},
    {"Group-Object", "Agrupar"},
    {"Format-Table", "Ver en tabla"},
    {"Format-List", "Ver en lista"},
    {"Out-File", "Guardar en un archivo"},
    {"Set-Clipboard", "Copiar al portapapeles"},
    {"ConvertTo-Json", "Pasar a JSON"},
    {"ConvertFrom-Json", "Leer JSON"},
    {"Tee-Object", "Guardar y seguir"},
    {"Get-Member", "Ver qué propiedades tiene"},
}};

inline constexpr std::array<TableRow, 13> PIPE_HELPERS{{
    {"grep", "Buscar un texto"},
    {"sort", "Ordenar"},
    {"uniq", "Quitar repetidos"},
    {"head", "Las primeras líneas"},
    {"tail", "Las últimas líneas"},
    {"wc", "Contar líneas, palabras o letras"},
    {"less", "Ver por páginas"},
    {"cut", "Quedarse con columnas"},
    {"awk", "Procesar columnas"},
    {"sed", "Sustituir texto"},
    {"xargs", "Pasar como argumentos"},
    {"tee", "Guardar y seguir"},
    {"jq", "Procesar JSON"},
}};

// The programs whose command path is walked and whose help texts are read; compared exactly
// with the lower-cased program word.
inline constexpr std::array<std::string_view, 24> HELP_PROGRAMS{
    "gh",     "uv",     "py",     "git",    "pip",    "bun",     "tsc",     "helm",
    "pip3",   "deno",   "pnpm",   "yarn",   "code",   "node",    "cargo",   "docker",
    "rustup", "dotnet", "winget", "poetry", "python", "kubectl", "python3", "terraform"};

[[nodiscard]] bool is_help_program(std::string_view cmd);

// The option rows of exactly this key ("git log"), or none. Allocates nothing.
[[nodiscard]] std::span<const TableRow> options_for(std::string_view key);
// The subcommand rows of exactly this command path ("docker compose"), or none.
[[nodiscard]] std::span<const TableRow> subcommands_for(std::string_view path);

// How much a table family holds: its keys, its distinct lists and their rows.
struct TableCounts {
  std::size_t keys = 0;
  std::size_t lists = 0;
  std::size_t rows = 0;
};
[[nodiscard]] TableCounts option_table_counts();
[[nodiscard]] TableCounts subcommand_table_counts();

}  // namespace tevask::complete
