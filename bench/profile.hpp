// A data folder at the stores' sizes, shared by the start-up benchmarks.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/history.hpp"
#include "base/ids.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "fixtures.hpp"
#include "host/files.hpp"
#include "smoke.hpp"

namespace tevask::bench {

// settings.json with one workspace per folder (the first one current when asked), and
// history.json at the store's limit over them (smaller in smoke mode), written as the program
// writes it, with a run log per kept run. Gives the workspace ids, in folder order.
inline std::vector<std::string> write_profile(const std::filesystem::path& dir, std::size_t folders,
                                              std::mt19937& rng, bool first_current) {
  const std::size_t count = sized(kStoreLimit, std::size_t{60});
  const std::size_t newest = sized(std::size_t{20}, std::size_t{2}) * folders;
  std::filesystem::create_directories(dir / "outputs");
  Json settings = {
      {"onboardingDone", true}, {"folders", Json::array()}, {"folderMeta", Json::object()}};
  std::vector<std::string> ids;
  for (std::size_t f = 0; f < folders; ++f) {
    ids.push_back(new_workspace_id().value());
    settings["folders"].push_back(ids.back());
    settings["folderMeta"][ids.back()] = {{"alias", fmt::format("Proyecto {}", f)},
                                          {"dir", fmt::format("/home/ana/proyectos/p{}", f)}};
  }
  if (first_current) settings["folder"] = ids.front();
  (void)host::write_atomic(dir / "settings.json", json::dump_pretty(settings));

  std::vector<Activity> list;
  for (std::size_t i = 0; i < count; ++i) {
    auto a = make_activity(rng, i, i % folders, i + newest >= count);
    a.folder = ids[i % folders];
    for (const auto& run : a.runs)
      if (run.log) {
        std::ofstream log(dir / "outputs" / *run.log);
        log << run.output;
      }
    // As the program saves it: run outputs cut to what history.json keeps, the logs whole.
    list.push_back(activities::saved_copy(a));
  }
  std::string text;
  json::TextWriter w(text);
  write_activities_json(w, list);
  (void)host::write_atomic(dir / "history.json", text);
  return ids;
}

}  // namespace tevask::bench
