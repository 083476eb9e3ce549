// One record per program a line may run unconfirmed: its names, its option grammar as the
// program itself parses it, what each option and each other word is, its subcommands with
// their own records, whether it reads the network, and a check for the odd cases. A program,
// option or subcommand that no record names is delicate. Each family's file declares its
// records beside their checks; the rules of a line (its syntax, redirections, the shell's
// state) stay apart, in allow_list.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::policy {

// Why a line is delicate, as the confirmation tells the person. Empty: it is not.
namespace reason {
inline constexpr std::string_view kUncertain = "no se puede leer con certeza";
inline constexpr std::string_view kShellForm =
    "usa una forma del intérprete que cambia lo que se ejecuta";
inline constexpr std::string_view kUnknownProgram = "ejecuta un programa desconocido";
inline constexpr std::string_view kUnknownOption = "usa una opción desconocida";
inline constexpr std::string_view kUnknownSubcommand = "usa una orden desconocida del programa";
inline constexpr std::string_view kDeletes = "borra archivos";
inline constexpr std::string_view kOverwrites = "puede sobrescribir archivos";
inline constexpr std::string_view kWrites = "escribe archivos";
inline constexpr std::string_view kRunsCode = "ejecuta código";
inline constexpr std::string_view kRunsProgram = "ejecuta otro programa";
inline constexpr std::string_view kDownloadedCode = "ejecuta código descargado";
inline constexpr std::string_view kSystem = "cambia la configuración del sistema";
inline constexpr std::string_view kGitConfig = "cambia la configuración de git";
inline constexpr std::string_view kPrivileges = "pide permisos de administrador";
inline constexpr std::string_view kInstalls = "instala o quita programas";
inline constexpr std::string_view kSends = "envía datos fuera del equipo";
inline constexpr std::string_view kHistory = "reescribe el historial del repositorio";
inline constexpr std::string_view kStartup = "cambia lo que se ejecuta al abrir una terminal";
inline constexpr std::string_view kPathProgram = "ejecuta un programa de una ruta";
inline constexpr std::string_view kShellState =
    "la terminal cambió su estado en una orden anterior";
inline constexpr std::string_view kStops = "detiene procesos o el equipo";
inline constexpr std::string_view kPrivate = "muestra un archivo privado";
inline constexpr std::string_view kVariable = "usa una palabra que puede cambiar lo que hace";
inline constexpr std::string_view kDatabase = "borra datos de una base de datos";
inline constexpr std::string_view kLong = "es demasiado larga para leerla";
}  // namespace reason

// How the program reads its options.
enum class Style : std::uint8_t {
  Gnu,     // getopt_long: short clusters, attached values, unique abbreviations of long options
  Git,     // git's parse-options: as Gnu, and "--no-NAME" negates a long option
  Single,  // one dash before long names ("-name", "-name=value"), no clusters or abbreviations
  Raw,     // no option grammar: the check reads every word
};

enum class Arity : std::uint8_t {
  None,
  Value,     // a value, attached or in the next word
  Attached,  // an optional value, only attached ("--color=auto", "-O2")
};

// What an option, or a program's other words, are.
enum class Kind : std::uint8_t {
  Harmless,
  Delicate,  // changes or deletes data or the system; its reason says how
  Program,   // names a program, a pager, an editor or a hook to run
  Code,      // names code to run
  Writes,    // names a file to write: normal only as a new file inside the session folder
  Network,   // harmless, but what it shows comes from the network
};

struct Option {
  std::string_view spellings;  // blank-separated: "-n --lines"
  Arity arity = Arity::None;
  Kind kind = Kind::Harmless;
  std::string_view why = {};  // for Delicate; the kind's own reason otherwise
};

// The words that are not options.
enum class Operands : std::uint8_t {
  Read,        // paths read, patterns, names, text: harmless
  None,        // the program takes none: any is unknown
  Write,       // every one is a file written
  Last,        // the last one is written, the others read (cp, mv, ln)
  Code,        // code or a script to run
  Command,     // after `lead` operands, the rest is a command run as its own
  Subcommand,  // the first names a subcommand
  Delicate,    // any operand makes it delicate (`why`)
};

struct Invocation;
// A check for what the grammar alone cannot say; returns the reason, empty when harmless.
using Check = std::string_view (*)(const Invocation&);

struct Program {
  std::string_view names;  // blank-separated
  Style style = Style::Gnu;
  std::span<const Option> options = {};
  Operands operands = Operands::Read;
  std::span<const Program> subcommands = {};
  std::string_view why = {};  // for Operands::Delicate, Code, and the program itself
  bool network = false;       // what it shows comes from the network
  bool builds = false;        // runs the project's own build or test programs
  bool in_order = false;      // options end at the first operand (POSIX order)
  bool numbers = false;       // "-5" is a count
  bool expression = false;    // "--" does not end the options (find's expression goes on)
  int lead = 0;               // for Operands::Command: the operands before the command
  bool assignments = false;   // "NAME=VALUE" operands stand before the command (env)
  bool input_args = false;    // the command gets more words from the input (xargs)
  bool joins_line = false;    // the command's words are joined into a line for sh -c (watch)
  // Options that start the command in another folder (env -C), where no write is known new.
  std::string_view moves = {};
  Check check = nullptr;
  bool check_weighs_any = false;  // the check weighs the words the shell rewrites, too
};

// A word of the line as the program receives it. `any`: the shell rewrites it (a variable or a
// glob), so the program may receive any word there, an option included; `split`: it may become
// several words.
struct Arg {
  std::string_view text;
  bool any = false;
  bool split = false;
};

// What the line's context can tell about the files it names.
struct PathFacts {
  // The session's folder, where relative paths are read; empty: nothing is known of files.
  std::filesystem::path folder;
  // Whether a path inside the folder names a file its git repository tracks, unmodified.
  std::function<bool(const std::filesystem::path&)> tracked_unmodified;
};

struct Seen {
  const Option* option = nullptr;
  std::string_view spelling;  // as written, without its value
  Arg value;
  bool has_value = false;
};

struct Invocation {
  const Program& program;
  std::vector<Seen> options;
  std::vector<Arg> operands;
  int ended_at = -1;           // how many operands came before "--"; -1: no "--"
  std::span<const Arg> words;  // every word after the program, for Style::Raw
  const PathFacts& facts;
  bool piped = false;        // its input is the output of the command before it
  bool input_given = false;  // its input is a file or text of the line
  // Paths written earlier in the line, normalised; a later write there may follow a link. A
  // check adds the folders its program fills (a clone's).
  std::vector<std::string>* written = nullptr;
};

// Whether `word` is one of the blank-separated spellings of `list`.
[[nodiscard]] bool lists(std::string_view list, std::string_view word);
// Whether the invocation used an option with one of these spellings (blank-separated).
[[nodiscard]] bool used(const Invocation& in, std::string_view spellings);
// The value of the last such option; none when absent.
[[nodiscard]] const Arg* value_of(const Invocation& in, std::string_view spellings);
// Whether `path` may be written as a new file: relative, inside the session folder, no ".."
// step, not there yet, not written earlier in the line, and no start-up file or repository
// internals on its way. Empty when it may; the reason otherwise.
[[nodiscard]] std::string_view new_file_check(const Invocation& in, const Arg& path);
[[nodiscard]] std::string_view new_file_check(const PathFacts& facts,
                                              const std::vector<std::string>* written,
                                              const Arg& path);
// Whether a program that reads every file below `root` may show a private one: a folder
// outside the session's (the home, "/", ".."), a word the shell rewrites, a folder that holds a
// private file, or one too large to look through. `hidden`: names that start with a dot are
// read; `links`: links below the root are followed. Empty when it may not.
[[nodiscard]] std::string_view tree_check(const Invocation& in, const Arg& root, bool hidden,
                                          bool links);
// Whether the program word, a script or a file of code names a file inside the session
// folder that its repository tracks unmodified.
[[nodiscard]] bool tracked_file(const PathFacts& facts, std::string_view path);

// Whether a variable set before a program only tunes how it reports or builds (NODE_ENV, CI,
// LANG…), so that a literal value of it leaves the program as harmless as it was.
[[nodiscard]] bool ordinary_variable(std::string_view name);

// Whether a variable a terminal holds is a place or a setting of the session (HOME, PWD) or an
// ordinary one: any other may hold a token or name a private file.
[[nodiscard]] bool session_variable(std::string_view name);

// Each family's records.
std::span<const Program> file_programs();
std::span<const Program> text_programs();
std::span<const Program> git_programs();
std::span<const Program> archive_programs();
std::span<const Program> network_programs();
std::span<const Program> build_programs();
std::span<const Program> system_programs();
std::span<const Program> runner_programs();
std::span<const Program> container_programs();

// The record of a program by its base name; none for an unknown one.
[[nodiscard]] const Program* find_program(std::string_view name);
// Every record, for the tests that walk them.
[[nodiscard]] std::vector<const Program*> all_programs();
// A subcommand's record; none when the program has no such subcommand.
[[nodiscard]] const Program* find_subcommand(const Program& program, std::string_view name);

}  // namespace tevask::policy
