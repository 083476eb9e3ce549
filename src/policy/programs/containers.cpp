// Containers: listing, logs and builds are harmless; running code in a container, removing
// containers, images or volumes are not.
#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;

constexpr Option kList[] = {{"-a --all -q --quiet --no-trunc -s --size -l --latest --digests "
                             "--no-stream --tree"},
                            {"-f --filter --format -n --last", V}};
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
constexpr Option kUp[] = {{"-d --detach --build --no-build --wait --quiet-pull --no-deps "
                           "--abort-on-container-exit --no-recreate --force-recreate "
                           "--no-start --no-color --no-log-prefix"},
                          {"--scale --timeout -t --exit-code-from --pull", V}};
constexpr Option kDown[] = {{"--remove-orphans"},
                            {"-t --timeout", V},
                            {"-v --volumes", Arity::None, Kind::Delicate, reason::kDeletes},
                            {"--rmi", V, Kind::Delicate, reason::kDeletes}};
constexpr Option kStartStop[] = {{"-t --timeout", V}};
constexpr Program kCompose[] = {
    {.names = "ps ls images top version config events port", .options = kList},
    {.names = "logs", .options = kLogs},
    {.names = "pull", .options = kPull, .network = true},
    {.names = "build", .options = kBuild, .network = true, .builds = true},
    {.names = "up", .options = kUp, .network = true, .builds = true},
    {.names = "down", .options = kDown},
    {.names = "start stop restart", .options = kStartStop},
    {.names = "run exec rm kill create", .style = Style::Raw, .why = reason::kRunsCode},
};
constexpr Option kComposeGlobal[] = {
    {"-f --file -p --project-name --profile --env-file "
     "--project-directory --ansi --progress",
     V}};
constexpr Program kDocker[] = {
    {.names = "ps images version info stats top port history diff events context",
     .options = kList},
    {.names = "logs", .options = kLogs},
    {.names = "inspect", .options = kInspect},
    {.names = "search", .options = kList, .network = true},
    {.names = "pull", .options = kPull, .network = true},
    {.names = "build", .options = kBuild, .network = true, .builds = true},
    {.names = "compose",
     .options = kComposeGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kCompose},
    {.names = "run exec rm rmi kill prune system volume network container image builder "
              "login logout push save load import export cp commit tag rename update stop "
              "restart start pause unpause create attach plugin swarm service stack secret "
              "config node trust manifest buildx",
     .style = Style::Raw,
     .why = reason::kRunsCode},
};
constexpr Option kDockerGlobal[] = {
    {"--debug -D --tls --tlsverify"},
    {"-l --log-level", V},
    {"-H --host -c --context --config", V, Kind::Delicate, reason::kRunsProgram}};

constexpr Program kContainers[] = {
    {.names = "docker podman",
     .options = kDockerGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kDocker},
    {.names = "docker-compose podman-compose",
     .options = kComposeGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kCompose},
};

}  // namespace

std::span<const Program> container_programs() {
  return kContainers;
}

}  // namespace tevask::policy
