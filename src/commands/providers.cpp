/*
 * Changes the active provider and each provider's model, effort, key or local address, and asks a
 * provider for its models or tests its connection. Commands that alter a provider's details finish
 * their changes in the shared AppState first and then build their answer with one common helper.
 * Typed keys are wiped once they have been used. Storing or deleting a key and talking to a
 * provider happen on threads of their own, the remaining commands on the task pool.
 */
#include "commands/providers.hpp"

#include "ai/keys.hpp"
#include "ai/model_lists.hpp"
#include "ai/provider_settings.hpp"
#include "ai/provider_setup.hpp"
#include "app/connection_check.hpp"
#include "app/state.hpp"

namespace tevask::commands {
namespace {

using ai::Provider;
using Pool = Dispatcher::Pool;

// Built after all of a command's changes, so the page redraws the card from one answer.
Json descriptor(AppState& s, Provider p) {
  return ai::to_json(ai::provider_descriptor(*s.settings, *s.keys, s.model_cache, *s.ai, p));
}

Result<Json> set_active_provider(CommandContext& ctx, Provider p) {
  ai::set_active_provider(*ctx.state->settings, p);
  return Json(nullptr);
}

Result<Json> set_provider_model(CommandContext& ctx, Provider p, std::string model) {
  auto& s = *ctx.state;
  if (auto chosen = ai::choose_provider_model(*s.settings, *s.keys, *s.ai, p, model); !chosen)
    return fail(std::move(chosen.error()));
  return descriptor(s, p);
}

Result<Json> set_provider_effort(CommandContext& ctx, Provider p, ai::Effort effort) {
  ai::set_provider_effort(*ctx.state->settings, *ctx.state->ai, p, effort);
  return descriptor(*ctx.state, p);
}

Result<Json> save_provider_key(CommandContext& ctx, Provider p, std::string key) {
  auto& s = *ctx.state;
  auto stored = ai::store_provider_key(*s.settings, *s.keys, p, key);
  // Wiped before the result is checked, so a failed store does not skip it.
  secrets::wipe(key);
  if (!stored) return fail(std::move(stored.error()));
  return descriptor(s, p);
}

Result<Json> delete_provider_key(CommandContext& ctx, Provider p) {
  auto& s = *ctx.state;
  if (auto removed = ai::remove_provider_key(*s.settings, *s.keys, s.model_cache, p); !removed)
    return fail(std::move(removed.error()));
  return descriptor(s, p);
}

Result<Json> set_local_url(CommandContext& ctx, std::string url) {
  auto& s = *ctx.state;
  if (auto set = ai::set_local_address(*s.settings, *s.ai, s.model_cache, url); !set)
    return fail(std::move(set.error()));
  // The command takes no provider argument because the address belongs to Local alone, so that is
  // the card answered.
  return descriptor(s, Provider::Local);
}

Result<Json> open_provider_console(CommandContext& ctx, Provider p) {
  // The page names only the provider; the address itself comes from console_url.
  if (auto opened = ctx.host.open_uri(std::string(ai::console_url(p))); !opened)
    return fail("No se pudo abrir el navegador. " + opened.error());
  return Json(nullptr);
}

// The result points into the caller's string, so it must not be used after that string is wiped or
// destroyed. No key stays none, whereas an empty string stays a present, empty key.
std::optional<std::string_view> typed(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return std::string_view(*key);
}

// The typed key serves this fetch only; storing one is save_provider_key's work.
Result<Json> list_provider_models(CommandContext& ctx, Provider p, std::optional<std::string> key) {
  auto& s = *ctx.state;
  // The typed key is wiped right after this step, before the fetch, so resolved->key must hold
  // text of its own and not a view of the argument. That second copy is wiped as soon as the fetch
  // returns, ahead of its error check.
  auto resolved = ai::resolve_provider_key(*s.settings, *s.keys, p, typed(key));
  if (key) secrets::wipe(*key);
  if (!resolved) return fail(std::move(resolved.error().message));
  auto list = ai::fetch_provider_models(resolved->key, *s.ai, p);
  secrets::wipe(resolved->key);
  if (!list) return fail(std::move(list.error().message));
  // Reached only after a successful fetch, so a failed one leaves the cached list as it was. The
  // cache has to be replaced before descriptor reads it, or the card would show the old models.
  s.model_cache.replace(p, std::move(*list));
  return descriptor(s, p);
}

Result<host::JsonText> test_provider_connection(CommandContext& ctx, Provider p, std::string model,
                                                std::optional<std::string> key) {
  // The outcome is written out whatever it is: this handler has no error branch, so a failed check
  // reaches the page as an ordinary answer. The view from typed is used up by the time the key is
  // wiped.
  auto result = app::check_connection(*ctx.state, p, model, typed(key));
  if (key) secrets::wipe(*key);
  host::JsonText text;
  json::TextWriter w(text.text);
  app::write(w, result);
  return text;
}

}  // namespace

void register_providers(Dispatcher& d) {
  d.add("set_active_provider", Pool::Task, {"provider"}, set_active_provider);
  d.add("set_provider_model", Pool::Task, {"provider", "model"}, set_provider_model);
  d.add("set_provider_effort", Pool::Task, {"provider", "effort"}, set_provider_effort);
  // The key store may wait on the desktop's secret store.
  d.add("save_provider_key", Pool::Waiting, {"provider", "key"}, save_provider_key);
  d.add("delete_provider_key", Pool::Waiting, {"provider"}, delete_provider_key);
  d.add("set_local_url", Pool::Task, {"url"}, set_local_url);
  d.add("open_provider_console", Pool::Task, {"provider"}, open_provider_console);
  // The HTTP client waits on the network (up to 90 s a request, ten pages for a model list): in
  // a pool, a few silent servers would hold every other command that needs a slot there.
  d.add("list_provider_models", Pool::Waiting, {"provider", "key"}, list_provider_models);
  d.add("test_provider_connection", Pool::Waiting, {"provider", "model", "key"},
        test_provider_connection);
}

}  // namespace tevask::commands
