// Realistic data for the benchmarks: terminal output, activities at the store's sizes.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activities/activity.hpp"
#include "activities/events.hpp"
#include "activities/store.hpp"
#include "base/ids.hpp"

namespace tevask::bench {

using namespace tevask::activities;

// Generates benchmark data from a random generator the caller owns, and times work on it.
// Activities get their terminal text from the line picker, so each call advances the shared
// generator, and the order of calls decides which text lands where. Passing an equally seeded
// generator through the same calls repeats the text. The timing helper is independent of the data
// and accepts any callable.
inline  // Terminal output as commands print it: listings, compiler lines with quotes and tabs,
        // Spanish
    // text, the odd escape sequence.
    std::string
    output_of(std::mt19937& rng, std::size_t bytes) {
  static const char* lines[] = {
      "drwxr-xr-x  5 ana ana   4096 mar 12 10:41 src\n",
      "-rw-r--r--  1 ana ana  18234 mar 12 10:40 package-lock.json\n",
      "src/main.cpp:42:10: error: \"config.h\" no encontrado\n",
      "\tat Object.<anonymous> (/home/ana/proyecto/index.js:7:15)\n",
      "Compilando módulo de búsqueda… 73 %\n",
      "\x1b[32m✓\x1b[0m 128 pruebas superadas en 4,2 s\n",
      "npm WARN deprecated inflight@1.0.6: This module is not supported\n",
      "{\"level\":\"info\",\"msg\":\"listening\",\"port\":5173}\n",
  };
  std::string out;
  // The 80 spare bytes hold the last line's overrun, since each sample line is shorter than that,
  // so the string never reallocates while growing.
  out.reserve(bytes + 80);
  // The distribution includes both ends, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(lines) - 1);
  while (out.size() < bytes) out += lines[pick(rng)];
  // Cuts the overrun to give exactly the requested byte count, so the text may stop in the middle
  // of a line.
  out.resize(bytes);
  return out;
}

// The index sets both time and kind: activities start 1000 apart, and each third one from 0 (0, 3,
// 6) is an AI one with plan, steps, attempt and read. The newest flag changes only the runs.
inline Activity make_activity(std::mt19937& rng, std::size_t i, std::size_t folder, bool newest) {
  Activity a;
  a.id = uuid_v4().value();
  a.folder = fmt::format("/home/ana/proyectos/p{}", folder);
  a.created_at = 1700000000000 + i * 1000;
  a.finished_at = a.created_at + 900;
  bool ai = i % 3 == 0;
  a.origin = ai ? Origin::ai(Provider::Claude, "claude-sonnet") : Origin::quick();
  if (ai) {
    a.prompt = "Instala las dependencias y arranca el servidor de desarrollo";
    a.agent.plan = {"Instalar dependencias", "Arrancar el servidor", "Comprobar la salida"};
    a.agent.step = 3;
    a.agent.calls = 4;
    a.agent.evidence = "El servidor responde en el puerto 5173.";
    DetailStep step;
    step.kind = StepKind::Ai;
    step.title = "Interpretación con Claude (claude-sonnet)";
    step.operation = "POST https://api.anthropic.com/v1/messages";
    step.params = {{"Proveedor", "Claude"},
                   {"Modelo", "claude-sonnet"},
                   {"Texto enviado", output_of(rng, 3000)},
                   {"Estado HTTP", "200"},
                   {"Resultado", "Propone un comando"}};
    step.output = output_of(rng, 1500);
    step.duration_ms = 2300;
    // The same step is stored twice, so an AI activity carries about 9,000 bytes of step text from
    // only two draws.
    a.details = {step, step};
    a.attempts = {Attempt{Provider::Claude, "claude-sonnet", a.created_at + 500, true, {}}};
    a.reads = {{"Principio de «package.json»", true, output_of(rng, 2000)}};
  }
  a.action = Action::exec("npm install && npm run dev", "Instalar y arrancar");
  a.title = "Instalar y arrancar";
  a.status = ActivityStatus::Succeeded;
  a.message = "Listo.";
  // The engine keeps full outputs only on a folder's newest 20 activities with runs.
  std::size_t runs = newest ? 5 : 2;
  // A newest activity holds 5 x 120,000 = 600,000 bytes of output, an older one 2 x 8,192 =
  // 16,384.
  for (std::size_t r = 0; r < runs; ++r) {
    TermRun run;
    run.command = r % 2 ? "npm run dev" : "npm install";
    run.output = output_of(rng, newest ? 120000 : 8192);
    run.exit_code = 0;
    // Starts 100 apart give each run of an activity its own log name, which is built from the id
    // and this value.
    run.started_at = a.created_at + r * 100;
    run.duration_ms = 5400;
    run.cwd = a.folder;
    run.log = fmt::format("{}-{}.log", a.id, run.started_at);
    a.runs.push_back(std::move(run));
  }
  a.session = "term-1";
  a.session_number = 1;
  return a;
}

// Needs at least one round, because the middle element is read without a check for an empty list.
// Seven rounds give index 3, the true median; four give index 2, the slower of the middle two.
inline double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace tevask::bench
