// One agent step's text assembly, excluding the model: the system text and the user text of an
// activity with 60 runs of 512 KiB of output, 30 read steps of 13,000 characters, local guides,
// a plan and corrections. The baseline is copying that activity, which the step does once
// under the store lock before it builds anything.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/agent/prompts.hpp"
#include "smoke.hpp"

using namespace tevask;
using Clock = std::chrono::steady_clock;

// Fills one activity in memory, then in each round copies it and builds the system and user texts
// from that copy, timing the two phases separately. The step lambda returns the summed length of
// both texts, which feeds the printed byte count and the final check. No store or lock takes part,
// so the copy figure is the bare cost of duplicating the data.
int main() {
  activities::Activity a;
  a.prompt = "Convierte cada canción de la carpeta música a ogg y comprueba el resultado";
  a.folder = "/home/ana/proyectos/web";
  a.session = "s1";
  std::string output;
  // The size is tested before each append, so the output ends on a whole line, slightly over 512
  // KiB.
  for (int i = 0; output.size() < 512 * 1024; ++i)
    output += "Procesando pista " + std::to_string(i) + " · canción-" + std::to_string(i) +
              ".mp3 → ogg (44,1 kHz, 192 kbit/s)\r\n";
  for (int i = 0; i < 60; ++i) {
    activities::TermRun run;
    run.command = "ffmpeg -i pista" + std::to_string(i) + ".mp3 pista" + std::to_string(i) + ".ogg";
    run.output = output;
    // Runs 0, 7, 14 and so on up to 56 fail, 9 of the 60, so the history mixes both outcomes.
    run.exit_code = i % 7 == 0 ? 1 : 0;
    a.runs.push_back(std::move(run));
  }
  for (int i = 0; i < 30; ++i)
    a.reads.push_back({"listar_archivos música/" + std::to_string(i), true,
                       std::string(13000, i % 2 ? 'a' : 'n')});
  a.agent.plan = {"Listar las canciones", "Convertir cada una", "Comprobar los archivos ogg"};
  a.agent.step = 2;
  a.agent.changes = {"sin borrar los mp3", "usa 192 kbit/s"};
  const std::string guides(6000, 'g');
  const std::string context(4000, 'c');

  auto step = [&](const activities::Activity& act) {
    // The used counts come from the activity itself: 60 of 64 commands and 30 of 32 reads, so both
    // budgets are nearly spent but not exhausted.
    engine::SystemTextInput sys{.shell = "Bash",
                                .consultations = true,
                                .folder_context = context,
                                .commands = 64,
                                .reads = 32,
                                .questions = 6,
                                .commands_used = act.runs.size(),
                                .consultations_used = act.reads.size(),
                                .questions_used = act.clarifications.size()};
    engine::UserTextInput user{
        .memory = true, .guides = true, .share_project_context = true, .guides_text = guides};
    return engine::system_text(sys).size() + engine::user_text(act, user).size();
  };

  const int kRounds = bench::sized(20, 1);
  double best_step = 1e300, best_copy = 1e300;
  std::size_t bytes = 0;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = Clock::now();
    // The copy lives until the round ends, after t2, so freeing its roughly 30 MiB of output falls
    // in neither timing.
    activities::Activity copy = a;
    auto t1 = Clock::now();
    bytes = step(copy);
    auto t2 = Clock::now();
    // Keeps the fastest round, since interference from the rest of the machine only adds time.
    best_copy = std::min(best_copy, std::chrono::duration<double, std::milli>(t1 - t0).count());
    best_step = std::min(best_step, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::printf("agent step texts: 60 runs x 512 KiB, 30 reads, guides (%zu bytes sent)\n", bytes);
  std::printf("  build both texts    %8.3f ms/step\n", best_step);
  std::printf("  copy the activity   %8.3f ms\n", best_copy);
  std::printf("  ratio               %8.2fx\n", best_step / best_copy);
  bench::check(bytes > 60 * 1024, "the step texts came out empty");
  return 0;
}
