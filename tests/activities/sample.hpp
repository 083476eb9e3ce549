// Activities for the tests: one with every field filled, and small ones built by hand.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "activities/activity.hpp"
#include "activities/events.hpp"

namespace tevask::activities::sample {

// Built from literals, with no clock or random id, so two calls give equal activities. The values
// are chosen to fill fields, not to tell a coherent story: the status is Running although
// finished_at is set.
inline Activity full_activity() {
  Activity a;
  a.agent.plan = {"Mirar", "Arreglar"};
  a.agent.step = 2;
  a.agent.paused = true;
  a.agent.revision = 1;
  a.agent.changes = {"usa pnpm"};
  a.agent.pending =
      Proposal{"leer_web", Json::parse(R"({"url":"https://a.example/x","n":[1,2.5]})"),
               "https://a.example/x"};
  a.agent.evidence = "hecho";
  a.agent.needs_check = true;
  a.agent.continue_native = true;
  a.agent.calls = 7;
  a.id = "0b6f4f7e-3c1a-4d2b-9e8f-1a2b3c4d5e6f";
  a.folder = "ws-1";
  a.dir = "/home/ana/proyecto";
  a.origin = Origin::ai(Provider::Claude, "claude-x");
  a.prompt = "¿Qué ocupa tanto?";
  a.action = Action::large_files(20, false);
  a.title = "Archivos grandes";
  a.status = ActivityStatus::Running;
  a.created_at = 1700000000000;
  a.started_at = 1700000000100;
  a.finished_at = 1700000000200;
  a.progress = Progress{1, 2, 3, 4, "/home/ana/proyecto/src"};
  a.result = ActivityResult{GitResult{GitNotRepository{"/home/ana"}}};
  a.confirmation = ScriptPreview{"build", "vite build", "/home/ana/proyecto",
                                 ManagerInfo{"pnpm", "archivo pnpm-lock.yaml"}, "pnpm run build"};
  a.message = "Listo";
  a.error = ActivityError{ErrorKind::RateLimited, "Demasiadas peticiones.", 429, Provider::Claude,
                          "slow down"};
  DetailStep step;
  step.kind = StepKind::Command;
  step.title = "Comando de Git";
  step.operation = "git status";
  step.program = "git";
  step.args = {"status", "--porcelain=v2"};
  step.cwd = "/home/ana/proyecto";
  step.params = {{"Archivo", "package.json"}};
  // A negative code shows whether the sign is kept.
  step.exit_code = -1;
  step.output = "salida";
  step.error = "fallo";
  step.duration_ms = 12;
  a.details = {step};
  a.attempts = {Attempt{Provider::Local, "llama", 1700000000150, false, "sin conexión"}};
  TermRun run;
  run.command = "ls -la";
  // Tab, newline, double quote and backslash all need escaping inside a JSON string.
  run.output = "a\tb\n\"c\"\\\n";
  run.truncated = true;
  run.exit_code = 2;
  run.started_at = 1700000000100;
  run.duration_ms = 30;
  run.running = true;
  run.cwd = "/tmp";
  run.skipped = {"echo dos"};
  run.interactive = Interactive{InteractiveKind::Repl, "python"};
  run.inputs = {"print(1)"};
  run.interrupted = true;
  run.log = "0b6f-1700000000100.log";
  a.runs = {run};
  a.session = "term-1";
  // The largest 32-bit unsigned value; passing it through a signed 32-bit integer would change it.
  a.session_number = 4294967295u;
  a.clarifications = {{"¿Cuál?", "La grande"}};
  a.explain = "Comando: ls";
  a.custom_title = "Mi bloque";
  a.reads = {{"Principio de «a.txt»", true, "hola"}};
  a.read_request = ReadRequest{ReadTool::list("src", "*.mp3"), "Nombres de los archivos"};
  a.attachment = Attachment{"salida de «ls»", "Comando: ls"};
  a.auto_run = true;
  a.delicate = true;
  a.delicate_reason = "borra archivos";
  return a;
}

// Every activity made here has created_at 1, so a test cannot tell them apart or order them by
// time; it has to rely on the id or on insertion order.
inline Activity small_activity(std::string id, std::string folder, ActivityStatus status) {
  Activity a;
  a.id = std::move(id);
  a.folder = std::move(folder);
  a.title = "t";
  a.status = status;
  a.created_at = 1;
  return a;
}

// Records every event in arrival order.
class RecordingSink final : public EngineEventSink {
 public:
  void emit(EngineEvent event) override {
    // The callback runs before the lock is taken, so it may call take() or size() without
    // deadlocking on the mutex. The event is not yet in the list at that point, and with several
    // emitting threads the callback can run in parallel with itself.
    if (on_emit) on_emit(event);
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<EngineEvent> take() {
    std::lock_guard lock(mutex);
    // Leaves the list empty, so the next call returns just the events that came after this one.
    return std::exchange(events, {});
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }

  // A page whose queue is full while `room` is false; `asked` counts the hub's looks.
  bool has_room() const override {
    ++asked;
    return room;
  }

  // Not guarded by the mutex: set or clear it while no other thread is emitting.
  std::function<void(const EngineEvent&)> on_emit;
  std::mutex mutex;
  std::vector<EngineEvent> events;
  std::atomic<bool> room{true};
  // Mutable because has_room() is const yet counts its calls.
  mutable std::atomic<int> asked{0};
};

}  // namespace tevask::activities::sample
