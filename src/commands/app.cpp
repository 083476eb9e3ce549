#include "commands/app.hpp"

#include "app/snapshot.hpp"
#include "app/state.hpp"
#include "app/workspaces.hpp"
#include "base/runtime.hpp"

namespace tevask::commands {
namespace {

using Mode = Dispatcher::Mode;

}  // namespace

void register_app(Dispatcher& d) {
  d.add<>("get_app_state", Mode::Task, {}, [](CommandContext& c) -> Result<host::JsonText> {
    return app::app_state_snapshot(*c.state);
  });
  d.add<std::optional<ai::Provider>>("complete_onboarding", Mode::Task, {"provider"},
                                     [](CommandContext& c, std::optional<ai::Provider> p) {
                                       app::complete_onboarding(*c.state, p);
                                       return Result<Json>(Json(nullptr));
                                     });
  d.add<std::string>("open_folder", Mode::Task, {"folder"},
                     [](CommandContext& c, std::string folder) -> Result<Json> {
                       auto r = app::open_folder(*c.state, folder);
                       if (!r) return fail(std::move(r.error()));
                       return app::to_json(*r);
                     });
  d.add<std::string>("pin_folder", Mode::Task, {"folder"},
                     [](CommandContext& c, std::string folder) -> Result<Json> {
                       auto r = app::pin_folder(*c.state, folder);
                       if (!r) return fail(std::move(r.error()));
                       return Json(*r);
                     });
  d.add<std::string>("unpin_folder", Mode::Task, {"folder"},
                     [](CommandContext& c, std::string folder) -> Result<Json> {
                       auto left =
                           runtime::blocking([&] { return app::remove_folder(*c.state, folder); });
                       return app::to_json(app::FolderListResult{
                           c.state->settings->snapshot().last_folder, std::move(left)});
                     });
  d.add<std::string, std::int32_t>(
      "move_folder", Mode::Task, {"folder", "delta"},
      [](CommandContext& c, std::string folder, std::int32_t delta) -> Result<Json> {
        return Json(app::move_folder(*c.state, folder, delta));
      });
  d.add<std::optional<std::string>, std::optional<std::string>>(
      "create_workspace", Mode::Task, {"dir", "name"},
      [](CommandContext& c, std::optional<std::string> dir,
         std::optional<std::string> name) -> Result<Json> {
        auto r = runtime::blocking([&] { return app::add_workspace(*c.state, dir, name); });
        if (!r) return fail(std::move(r.error()));
        return app::to_json(*r);
      });
  d.add<std::string>(
      "open_dir", Mode::Task, {"dir"}, [](CommandContext& c, std::string dir) -> Result<Json> {
        auto r = runtime::blocking([&] { return app::workspace_for_dir(*c.state, dir); });
        if (!r) return fail(std::move(r.error()));
        return app::to_json(*r);
      });
  d.add<std::string>("delete_workspace", Mode::Task, {"folder"},
                     [](CommandContext& c, std::string folder) -> Result<Json> {
                       return app::to_json(runtime::blocking(
                           [&] { return app::delete_workspace(*c.state, folder); }));
                     });
}

}  // namespace tevask::commands
