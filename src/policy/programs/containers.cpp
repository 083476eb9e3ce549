// Containers: listing, logs and builds are harmless; running code in a container, removing
// containers, images or volumes are not.
#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;

// Several subcommands share this table, so it holds the union of their flags. Here -f takes a
// value, so in `ps -f name=web` the next word belongs to the option and is not an operand.
constexpr Option kList[] = {{"-a --all -q --quiet --no-trunc -s --size -l --latest --digests "
                             "--no-stream --tree"},
                            {"-f --filter --format -n --last", V}};
// Kept apart from kList because the same letters differ in arity: -f and -t are bare flags here,
// so in `logs -f web` the word web stays an operand.
constexpr Option kLogs[] = {{"-f --follow -t --timestamps --details"},
                            {"--tail -n --since --until", V}};
constexpr Option kInspect[] = {{"-s --size"}, {"-f --format --type", V}};
constexpr Option kPull[] = {{"-q --quiet -a --all-tags --disable-content-trust"},
                            {"--platform", V}};
constexpr Option kBuild[] = {{"--no-cache --pull -q --quiet --rm --force-rm --compress "
                              "--load"},
                             {"-t --tag -f --file --build-arg --target --platform --progress "
                              "--label --cache-from --network --shm-size",
                              V}};
// A build hands its context folder to the builder, whose steps may print any file of it: the
// context and the Dockerfile stay the project's.
bool leaves_project(std::string_view t) {
  // Judges the spelling alone, without touching the disk. Any "/.." is enough, so `sub/..` counts
  // as leaving even though it resolves to the project folder, while "." and `docker/app` stay
  // inside.
  return t.empty() || t.starts_with('/') || t.starts_with('~') || t == ".." ||
         t.starts_with("../") || t.find("/..") != std::string_view::npos;
}
// Returns the reason for the first objection found, or an empty view when there is none. For
// `build -t app .` the word app belongs to -t, so only "." is tested, and it passes.
std::string_view build_check(const Invocation& in) {
  for (const Arg& a : in.operands) {
    // Must come before the text tests, which can't vouch for an operand marked as any.
    if (a.any) return reason::kVariable;
    const std::string_view t = a.text;
    if (t == "-") return reason::kRunsCode;  // a Dockerfile or a context read from the input
    // Remote contexts need their own test: `git@host:repo` has no leading slash or "..", so
    // leaves_project would take it for a folder inside the project.
    if (t.find("://") != std::string_view::npos || t.starts_with("git@"))
      return reason::kDownloadedCode;
    if (leaves_project(t)) return reason::kPrivate;
  }
  // The Dockerfile path arrives as an option value, which the operand loop never sees. Without the
  // option there is nothing more to test.
  if (const Arg* f = value_of(in, "-f --file"))
    if (f->any || f->text == "-" || leaves_project(f->text)) return reason::kRunsCode;
  return {};
}
constexpr Option kUp[] = {{"-d --detach --build --no-build --wait --quiet-pull --no-deps "
                           "--abort-on-container-exit --no-recreate --force-recreate "
                           "--no-start --no-color --no-log-prefix"},
                          {"--scale --timeout -t --exit-code-from --pull", V}};
// Each entry carries one arity, kind and reason, so the deleting options need their own rows: -v
// is a bare flag, --rmi takes a value.
constexpr Option kDown[] = {{"--remove-orphans"},
                            {"-t --timeout", V},
                            {"-v --volumes", Arity::None, Kind::Delicate, reason::kDeletes},
                            {"--rmi", V, Kind::Delicate, reason::kDeletes}};
constexpr Option kStartStop[] = {{"-t --timeout", V}};
// `config` prints the project's settings with the values of its .env filled in.
constexpr Program kCompose[] = {
    {.names = "ps ls images top version events port", .options = kList},
    {.names = "config", .style = Style::Raw, .why = reason::kPrivate},
    {.names = "logs", .options = kLogs},
    {.names = "pull", .options = kPull, .network = true},
    {.names = "build", .options = kBuild, .network = true, .builds = true},
    {.names = "up", .options = kUp, .network = true, .builds = true},
    {.names = "down", .options = kDown},
    {.names = "start stop restart", .options = kStartStop},
    {.names = "run exec rm kill create", .style = Style::Raw, .why = reason::kRunsCode},
};
// These options stand before the subcommand, so -f names a compose file here but means follow in
// `compose logs -f`.
constexpr Option kComposeGlobal[] = {
    {"-f --file -p --project-name --profile --env-file "
     "--project-directory --ansi --progress",
     V}};
// Outside the project folder a compose file is no build of the project: it may mount and run
// anything.
std::string_view compose_check(const Invocation& in) {
  // Walks every option because -f may be repeated: in `-f a.yml -f /tmp/b.yml` the second file
  // alone is enough to object.
  for (const Seen& s : in.options) {
    if (!s.has_value || (s.spelling != "-f" && s.spelling != "--file" &&
                         s.spelling != "--project-directory" && s.spelling != "--env-file"))
      continue;
    if (s.value.any) return reason::kVariable;
    const std::string_view t = s.value.text;
    // Wider than leaves_project: any leading ".." matches, and so does "-", which stands for
    // standard input. `deploy/compose.yml` passes, `../other/compose.yml` does not.
    if (t.empty() || t.starts_with('/') || t.starts_with('~') || t == "-" || t.starts_with("..") ||
        t.find("/..") != std::string_view::npos)
      return reason::kRunsCode;
  }
  return {};
}

// `docker context` lists; use, create or rm change where every later docker command goes.
std::string_view context_check(const Invocation& in) {
  if (in.operands.empty()) return {};
  const std::string_view verb = in.operands.front().text;
  if (in.operands.front().any) return reason::kVariable;
  // An allowlist: a verb not named here, such as `use`, gets kSystem, so new verbs are objected to
  // until added.
  return verb == "ls" || verb == "list" || verb == "inspect" || verb == "show" ? std::string_view{}
                                                                               : reason::kSystem;
}

constexpr Program kDocker[] = {
    {.names = "ps images version info stats top port history diff events", .options = kList},
    {.names = "context", .options = kList, .check = context_check},
    {.names = "logs", .options = kLogs},
    {.names = "inspect", .options = kInspect},
    {.names = "search", .options = kList, .network = true},
    {.names = "pull", .options = kPull, .network = true},
    {.names = "build", .options = kBuild, .network = true, .builds = true, .check = build_check},
    {.names = "compose",
     .options = kComposeGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kCompose,
     .check = compose_check},
    {.names = "run exec rm rmi kill prune system volume network container image builder "
              "login logout push save load import export cp commit tag rename update stop "
              "restart start pause unpause create attach plugin swarm service stack secret "
              "config node trust manifest buildx",
     .style = Style::Raw,
     .why = reason::kRunsCode},
};
// --host and --context pick the daemon that the whole command talks to, so they are delicate even
// before a harmless subcommand such as `ps`.
constexpr Option kDockerGlobal[] = {
    {"--debug -D --tls --tlsverify"},
    {"-l --log-level", V},
    {"-H --host -c --context --config", V, Kind::Delicate, reason::kRunsProgram}};

// `docker compose up` and `docker-compose up` end in the same kCompose table and compose_check, so
// a change there affects both spellings.
constexpr Program kContainers[] = {
    {.names = "docker podman",
     .options = kDockerGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kDocker},
    {.names = "docker-compose podman-compose",
     .options = kComposeGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kCompose,
     .check = compose_check},
};

}  // namespace

std::span<const Program> container_programs() {
  // The span refers to an array with static storage, so callers may keep it for the life of the
  // program.
  return kContainers;
}

}  // namespace tevask::policy
