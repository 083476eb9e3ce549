#include "commands/providers.hpp"

#include "ai/provider_settings.hpp"
#include "ai/provider_setup.hpp"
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
  return descriptor(s, Provider::Local);
}

Result<Json> open_provider_console(CommandContext& ctx, Provider p) {
  if (auto opened = ctx.host.open_uri(std::string(ai::console_url(p))); !opened)
    return fail("No se pudo abrir el navegador: " + opened.error());
  return Json(nullptr);
}

}  // namespace

void register_providers(Dispatcher& d) {
  d.add("set_active_provider", Pool::Task, {"provider"}, set_active_provider);
  d.add("set_provider_model", Pool::Task, {"provider", "model"}, set_provider_model);
  d.add("set_provider_effort", Pool::Task, {"provider", "effort"}, set_provider_effort);
  // The key store may wait on the desktop's secret store.
  d.add("save_provider_key", Pool::Blocking, {"provider", "key"}, save_provider_key);
  d.add("delete_provider_key", Pool::Blocking, {"provider"}, delete_provider_key);
  d.add("set_local_url", Pool::Task, {"url"}, set_local_url);
  d.add("open_provider_console", Pool::Task, {"provider"}, open_provider_console);
}

}  // namespace tevask::commands
