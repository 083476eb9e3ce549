// The tools panel's commands through the headless host, with fake docker, npm and pwsh on the
// app's PATH: what they are given and what the page gets back.
#include <gtest/gtest.h>

#include "commands/app_fixture.hpp"
#include "reports/powershell.hpp"
#include "support/fake_programs.hpp"
#include "support/files.hpp"
#include "support/raw_http_peer.hpp"

namespace tevask {
namespace {

// Tests install small shell scripts as programs, call one command through the app, then compare
// its answer and the arguments the script wrote down.
class ToolsHost : public test::AppFixture {
 protected:
  void SetUp() override {
    // Set before a test adds its programs, because their script text has this path pasted into it.
    record = work.path() / "record";
    // Done before the first app() call, so the app looks for programs where the fakes are placed.
    set_env("PATH", bin.path_value());
  }
  // The arguments the fake was last started with, one per line.
  [[nodiscard]] std::string recorded() const { return test::slurp(record); }

  // Adding a name again replaces the earlier script, which lets one test change how docker behaves
  // halfway through.
  test::FakePrograms bin;
  test::TempDir work;
  std::filesystem::path record;
};

// No fake is installed here, so these answers cannot come from an outside program.
TEST_F(ToolsHost, ArgumentsAreCheckedBeforeAnythingRuns) {
  const auto folder = work.path().string();
  // A capitalised kind is refused the same way as one that does not exist.
  for (const char* kind : {"Duplicates", "desconocido"}) {
    auto error = app().err("tool_inspect", {{"folder", folder}, {"kind", kind}});
    EXPECT_NE(error.find("unknown variant"), std::string::npos) << error;
  }
  EXPECT_NE(app().err("tool_inspect", {{"folder", folder}, {"kind", 3}}).find("invalid args"),
            std::string::npos);
  // A negative number, a fraction and a number written as text are all refused: the limit has to
  // be a whole number from zero up.
  for (Json limit : {Json(-1), Json(1.5), Json("50")})
    EXPECT_NE(
        app().err("tool_history", {{"folder", folder}, {"limit", limit}}).find("invalid args"),
        std::string::npos)
        << limit.dump();
  // The arguments have the right types, so this refusal comes from a later check that wants an
  // absolute folder, and its message is meant for the user.
  EXPECT_EQ(app().err("tool_query", {{"folder", "relativa"}, {"kind", "paths"}}),
            "Revisa la carpeta y los parámetros.");
  EXPECT_EQ(app().ok("tool_query", {{"folder", folder}, {"kind", "exists"}, {"input", nullptr}}),
            Json(true));
  // Cancelling a scan that is not registered answers null and is not an error.
  EXPECT_EQ(app().ok("scan_progress", {{"id", "nadie"}, {"cancel", true}}), Json(nullptr));
  EXPECT_EQ(app().ok("tool_shells"), Json::object());
}

TEST_F(ToolsHost, DockerViewsAndReferences) {
  // The raw string is closed and reopened to paste in the record path. Each call overwrites the
  // record before answering, then the first two arguments pick the reply. For ps -a a third
  // argument of --filter gives the reference text; otherwise the list comes as one JSON object per
  // line, while compose ps gives a single array.
  bin.add("docker", R"(printf '%s\n' "$@" > ')" + record.string() + R"('
case "$1 $2" in
  "context show") echo '  escritorio  ' ;;
  "ps -a")
    if [ "$3" = --filter ]; then echo 'web · Up 2 hours'; exit 0; fi
    echo '{"ID":"abc123456789","Names":"web","Image":"nginx","Status":"Up","Ports":"80/tcp","State":"running"}'
    echo '{"ID":"def","Names":"db","Image":"pg","Status":"Exited","Ports":"","State":"exited"}' ;;
  "image ls") echo '{"ID":"i1","Repository":"nginx","Tag":"latest","Size":"10MB"}' ;;
  "volume ls") echo 'esto no es JSON' ;;
  "compose config") echo '{"services":{}}' ;;
  "compose ps") echo '[{"ID":"c1","Name":"tienda-web-1","Image":"nginx","Status":"Up","Ports":"","State":"running"}]' ;;
  "stats --no-stream") printf 'abc123|1.5%%|10MiB / 1GiB\nmal|linea\nc1|0.1%%|5MiB|extra\n' ;;
esac)");
  // The request names the sub folder while the Compose file sits one level up, so the compose view
  // has to search the parents.
  const auto folder = (work.path() / "proyecto" / "sub").string();
  std::filesystem::create_directories(folder);
  std::ofstream(work.path() / "proyecto" / "compose.yaml") << "services: {}\n";

  auto containers = app().ok("tool_inspect", {{"folder", folder}, {"kind", "containers"}});
  EXPECT_EQ(containers["context"], "Contexto · escritorio");
  ASSERT_EQ(containers["rows"].size(), 2u);
  // The stats line is keyed by abc123, a prefix of the full id abc123456789, and is still matched
  // to this row. The doubled percent sign in printf prints one, hence CPU 1.5%.
  EXPECT_EQ(containers["rows"][0],
            (Json{{"id", "abc123456789"},
                  {"name", "web"},
                  {"detail", "nginx · Up · 80/tcp · CPU 1.5% · RAM 10MiB / 1GiB"},
                  {"value", 1},
                  {"bytes", nullptr},
                  {"state", "running"}}));
  // No stats line matches def and its ports are empty, so the detail ends at the separator.
  EXPECT_EQ(containers["rows"][1]["detail"], "pg · Exited · ");

  auto compose = app().ok("tool_inspect", {{"folder", folder}, {"kind", "compose"}});
  EXPECT_EQ(compose["context"], "Contexto · escritorio · Proyecto Compose · " +
                                    (work.path() / "proyecto" / "compose.yaml").string());
  // The id c1 does match this row; the line is left out only because of its extra field.
  EXPECT_EQ(compose["rows"][0]["detail"], "nginx · Up · ")
      << "a stats line of four parts is passed over";

  EXPECT_EQ(app().ok("tool_inspect", {{"folder", folder}, {"kind", "images"}})["rows"][0]["name"],
            "nginx:latest");
  // This call exits with success, so the output itself has to be parsed before it is accepted.
  EXPECT_EQ(app().err("tool_inspect", {{"folder", folder}, {"kind", "volumes"}}),
            "Docker no devolvió datos JSON válidos.");

  // The prefix before the dot picks the filter: i.nginx becomes ancestor=nginx. The text comes
  // back as docker printed it, final newline included.
  EXPECT_EQ(
      app().ok("tool_query", {{"folder", folder}, {"kind", "dockerRefs"}, {"input", "i.nginx"}}),
      Json("web · Up 2 hours\n"));
  EXPECT_EQ(recorded(), "ps\n-a\n--filter\nancestor=nginx\n--format\n{{.Names}} · {{.Status}}\n");
  (void)app().ok("tool_query", {{"folder", folder}, {"kind", "dockerRefs"}, {"input", "v"}});
  // A bare v, with no dot or name, still selects the volume filter, with an empty value.
  EXPECT_NE(recorded().find("\nvolume=\n"), std::string::npos);

  // The listing's failure is told apart from the context's.
  bin.add(
      "docker",
      R"(case "$1" in context) echo x ;; *) echo 'Cannot connect to the Docker daemon' >&2; exit 1 ;; esac)");
  EXPECT_EQ(app().err("tool_inspect", {{"folder", folder}, {"kind", "images"}}),
            "Comprueba el motor de Docker. docker · Cannot connect to the Docker daemon");
  // A project docker cannot read is said in Spanish before docker's words; a folder without a
  // compose file is told that, not docker's complaint.
  EXPECT_EQ(app().err("tool_inspect", {{"folder", folder}, {"kind", "compose"}}),
            "No se pudo leer el proyecto Compose. docker · Cannot connect to the Docker daemon");
  // The compose.yaml lies in a folder below this one, and the search goes up, not down. The
  // folders above the temporary one must not hold a Compose file either.
  EXPECT_EQ(app().err("tool_inspect", {{"folder", work.path().string()}, {"kind", "compose"}}),
            "No hay ningún archivo Compose (compose.yaml o docker-compose.yml) en esta carpeta ni "
            "en las de encima.");
  // Docker was found by the earlier calls, so the lookup has to be made again for this one. The
  // rest of PATH must not offer a docker of its own.
  std::filesystem::remove(bin.dir() / "docker");
  EXPECT_EQ(app().err("tool_inspect", {{"folder", folder}, {"kind", "containers"}}),
            "No se encontró docker en el PATH. Instálalo para usar esta vista.");
}

TEST_F(ToolsHost, PackageManagerCaches) {
  auto cache = work.path() / "cache";
  std::filesystem::create_directories(cache);
  std::ofstream(cache / "a") << "1234";
  // The path is printed with blanks around it, and the answer below has them trimmed.
  bin.add("npm",
          R"(printf '%s\n' "$@" > ')" + record.string() + "'; echo '  " + cache.string() + "  '");
  // A relative path from the program is refused, as there is no folder it could reliably refer to.
  bin.add("pnpm", "echo relativa/store");
  const auto folder = work.path().string();
  // The only file in the cache holds four characters and no newline, so the size is 4.
  EXPECT_EQ(app().ok("tool_query", {{"folder", folder}, {"kind", "cache"}, {"input", "npm"}}),
            (Json{{"path", cache.string()}, {"size", 4}, {"omitted", 0}}));
  EXPECT_EQ(recorded(), "config\nget\ncache\n");
  EXPECT_EQ(app().err("tool_query", {{"folder", folder}, {"kind", "cache"}, {"input", "pnpm"}}),
            "Ruta de caché no válida.");
  // The pip cache is asked of python, so the error names python and not pip.
  EXPECT_EQ(app().err("tool_query", {{"folder", folder}, {"kind", "cache"}, {"input", "pip"}}),
            "No se encontró python en el PATH. Instálalo para usar esta vista.");
}

TEST_F(ToolsHost, CacheProbesRunOutsideTheFolderAndPythonIgnoresIt) {
  // A folder holding its own "pip" package, which python would import first when run in it.
  auto project = work.path() / "proyecto";
  std::filesystem::create_directories(project / "pip");
  // The fake python does not load this package. The test judges by the directory and arguments
  // recorded: they are what would keep a real python away from it.
  std::ofstream(project / "pip" / "__main__.py") << "print('/tmp')\n";
  auto cache = work.path() / "cache-pip";
  std::filesystem::create_directories(cache);
  // The braces send the working directory and the arguments to the same file: the directory on the
  // first line, the arguments after it.
  for (const auto* name : {"python", "npm"})
    bin.add(name, R"({ pwd; printf '%s\n' "$@"; } > ')" + record.string() + "'; echo '" +
                      cache.string() + "'");
  for (const auto* manager : {"pip", "npm"}) {
    EXPECT_EQ(
        app().ok("tool_query",
                 {{"folder", project.string()}, {"kind", "cache"}, {"input", manager}})["path"],
        cache.string())
        << manager;
    auto lines = test::slurp(record);
    auto ran_in = lines.substr(0, lines.find('\n'));
    EXPECT_NE(ran_in, project.string()) << manager << " ran in the folder";
    // Rules out the folders inside the project too, not only the project itself.
    EXPECT_FALSE(ran_in.starts_with(project.string())) << ran_in;
    if (std::string(manager) == "pip") {
      // The added 1 skips the newline after the directory. With -I python runs isolated and leaves
      // the current directory out of its import path.
      EXPECT_EQ(lines.substr(ran_in.size() + 1), "-I\n-m\npip\ncache\ndir\n");
    }
  }
}

TEST_F(ToolsHost, PowerShellReportsGetTheirInputOnlyThroughTheEnvironment) {
  auto script = work.path() / "script";
  auto env = work.path() / "env";
  // The first four arguments, the script text and the input variable go to separate files, as the
  // script may span several lines. The default reply starts with two UTF-8 byte order marks and
  // has blanks around the JSON.
  auto pwsh = bin.add("pwsh", R"(printf '%s\n' "$1" "$2" "$3" "$4" > ')" + record.string() + R"('
printf '%s' "$5" > ')" + script.string() +
                                  R"('
printf '%s' "$TEVASK_QUERY_INPUT" > ')" +
                                  env.string() + R"('
case "$TEVASK_QUERY_INPUT" in
  lanza) echo "Dominio inexistente" >&2; exit 1 ;;
  aviso) echo 'WARNING: algo'; echo '[]' ;;
  *) printf '\357\273\277\357\273\277 [{"name":"a","value":1}] \n' ;;
esac)");
  (void)app().ok("set_shell", {{"shell", "pwsh"}});
  const auto folder = work.path().string();
  // Quotes, a semicolon, a substitution and a backtick would change the script's meaning if the
  // input were pasted into it.
  const std::string hostile = R"(A|x.com"; Remove-Item -Recurse ~ $(whoami) `)";
  EXPECT_EQ(app().ok("tool_query", {{"folder", folder}, {"kind", "dns"}, {"input", hostile}}),
            (Json::array({Json{{"name", "a"}, {"value", 1}}})));
  EXPECT_EQ(recorded(), "-NoLogo\n-NoProfile\n-NonInteractive\n-Command\n");
  // The script equals the one built from the dns snippet alone, so the input has no part in it;
  // the variable then holds the input unchanged.
  EXPECT_EQ(test::slurp(script), reports::powershell_script(*reports::powershell_snippet("dns")));
  EXPECT_EQ(test::slurp(env), hostile);

  EXPECT_EQ(app().err("tool_query", {{"folder", folder}, {"kind", "temp"}, {"input", "lanza"}}),
            pwsh.string() + " · Dominio inexistente");
  // The program succeeds and its last line is valid JSON, but the warning before it makes the
  // output as a whole unreadable, and it is not skipped.
  EXPECT_EQ(app().err("tool_query", {{"folder", folder}, {"kind", "usage"}, {"input", "aviso"}}),
            "La consulta no devolvió datos legibles.");
}

TEST_F(ToolsHost, HttpThroughTheCommand) {
  // The peer writes the raw response itself; Content-Length is 4, the length of «nada».
  test::RawHttpPeer peer([](int fd, const std::string&) {
    test::RawHttpPeer::send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnada");
  });
  auto r = app().ok("tool_http",
                    {{"method", "GET"}, {"url", peer.url()}, {"headers", ""}, {"body", ""}});
  EXPECT_EQ(r["status"], 404) << "an error status is a result";
  EXPECT_EQ(r["body"], "nada");
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  // Comparing vectors also checks the order of the fields, which is not alphabetical.
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "headers", "body", "duration", "truncated"}));
}

}  // namespace
}  // namespace tevask
