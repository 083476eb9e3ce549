#include "agent/remote/search.hpp"

#include <gtest/gtest.h>

#include "agent/remote/loopback_server.hpp"
#include "agent/remote/runner.hpp"

namespace tevask::agent::remote {
namespace {

using test::LoopbackServer;

struct Reply {
  int status = 200;
  std::string body{};
  std::string type = "application/json";
  std::string location{};
};

struct World {
  Reply reply;
  LoopbackServer http{[this](const httplib::Request&, httplib::Response& res) {
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    res.set_content(reply.body, reply.type);
  }};
  // The results page on this server; a SearXNG endpoint on the same server is reached through
  // another spelling of its host, since the host alone selects the mode.
  World() {
    replace_search_site(
        {.results_page = http.origin() + "/html/", .main_origin = "https://service.host"});
  }
  ~World() { replace_search_site(built_in); }
  std::string searxng() const {
    return "http://localhost:" + std::to_string(http.port()) + "/search";
  }
  Result<std::string> search(const std::string& destination, Json args) {
    return run_remote_tool(
        {.name = "buscar_web", .args = std::move(args), .destination = destination});
  }
  SearchSite built_in = search_site();
};

TEST(WebSearch, SearxngGetsTheQueryAndJsonFormat) {
  World w;
  w.reply.body = R"({"results":[{"title":"Cobre","url":"https://a.example/","content":"hoy"}]})";
  auto result = w.search(w.searxng(), Json{{"consulta", "precio del cobre"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, R"("Cobre" "https://a.example/" "hoy")");
  auto seen = w.http.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/search?q=precio+del+cobre&format=json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Tevask/0.1");
}

TEST(WebSearch, TheResultsPageIsReadAsHtmlByItsHostAlone) {
  World w;
  w.reply.type = "text/html; charset=utf-8";
  w.reply.body =
      "<!doctype html><a class='result__a' href='/l/?uddg=https%3A%2F%2Fdocs.host%2F'>Doc</a>";
  for (const std::string path : {"/html/", "/otra/ruta"}) {
    auto result = w.search(w.http.origin() + path, Json{{"consulta", "ñu & co"}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "Doc https://docs.host/");
    EXPECT_EQ(w.http.seen().back().target, path + "?q=%C3%B1u+%26+co");
  }
  // A missing or non-text query is the empty one.
  ASSERT_TRUE(w.search(w.http.origin() + "/html/", Json{{"consulta", 5}}));
  EXPECT_EQ(w.http.seen().back().target, "/html/?q=");
}

TEST(WebSearch, FailuresEndTheSearchWithTheirText) {
  struct Case {
    const char* name;
    Reply reply;
    bool page;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a redirect names its destination",
       {.status = 302, .body = "{}", .location = "https://otro.example/x"},
       false,
       "Redirección sin seguir. Destino: https://otro.example/x"},
      {"a redirect without location",
       {.status = 301},
       true,
       "Redirección sin seguir. Destino: desconocido"},
      {"SearXNG answering HTML",
       {.body = "<html></html>", .type = "text/html"},
       false,
       "SearXNG no ha devuelto JSON."},
      {"SearXNG without results", {.body = R"({"results":{}})"}, false, "Sin resultados."},
      {"a page without result links",
       {.body = "<p>nada</p>", .type = "text/html"},
       true,
       "Sin resultados. Puedes configurar SearXNG en Ajustes."},
      {"not UTF-8", {.body = "{\"results\":[\"\xE1\"]}"}, false, "La respuesta no es texto UTF-8."},
      {"too much", {.body = std::string(2'000'001, ' ')}, false, "Respuesta demasiado grande."},
  };
  for (const auto& c : cases) {
    World w;
    w.reply = c.reply;
    auto result =
        w.search(c.page ? w.http.origin() + "/html/" : w.searxng(), Json{{"consulta", "x"}});
    EXPECT_EQ(result, fail(c.error)) << c.name;
    EXPECT_EQ(w.http.seen().size(), 1u) << c.name;
  }
  World w;
  w.reply.status = 503;
  auto result = w.search(w.searxng(), Json{{"consulta", "x"}});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("503"), std::string::npos) << result.error();
}

TEST(WebSearch, DestinationsRefusedBeforeAnyRequest) {
  World w;
  struct Case {
    std::string destination;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no es una dirección", "URL inválida."},
      {"", "URL inválida."},
      {w.searxng() + "?format=json", "Usa HTTPS o HTTP local sin claves ni parámetros."},
      {w.searxng() + "#x", "Usa HTTPS o HTTP local sin claves ni parámetros."},
      {"http://searx.lan/search", "Usa HTTPS o HTTP local sin claves ni parámetros."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w.search(c.destination, Json{{"consulta", "x"}}), fail(c.error)) << c.destination;
  EXPECT_TRUE(w.http.seen().empty());
}

}  // namespace
}  // namespace tevask::agent::remote
