#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.hpp"
#include "commands/providers.hpp"

namespace tevask {
namespace {

// Keeps the addresses handed to the desktop; can be made to fail.
class OpenerHost final : public host::NullHost {
 public:
  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    if (failure) return fail(*failure);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

Result<Json> call(Dispatcher& d, std::string cmd, Json args) {
  std::promise<Result<Json>> answer;
  auto future = answer.get_future();
  host::Call c{std::move(cmd), std::move(args),
               host::Responder([&answer](Result<Json> r) { answer.set_value(std::move(r)); })};
  EXPECT_TRUE(d.dispatch(std::move(c)));
  return future.get();
}

TEST(ProviderConsole, OpensEachVendorsKeyPageAndReportsABrowserThatFails) {
  OpenerHost shell;
  Dispatcher d{shell};
  commands::register_providers(d);
  d.set_state(nullptr);
  for (const char* p : {"gemini", "claude", "openai", "grok", "local"}) {
    auto r = call(d, "open_provider_console", {{"provider", p}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
  }
  EXPECT_EQ(shell.opened, (std::vector<std::string>{
                              "https://aistudio.google.com/apikey",
                              "https://console.anthropic.com/settings/keys",
                              "https://platform.openai.com/api-keys",
                              "https://console.x.ai",
                              "https://ollama.com/download",
                          }));
  shell.failure = "no hay navegador";
  auto r = call(d, "open_provider_console", {{"provider", "grok"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudo abrir el navegador. no hay navegador");
}

}  // namespace
}  // namespace tevask
