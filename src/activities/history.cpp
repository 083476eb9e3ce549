#include "activities/history.hpp"

#include <atomic>
#include <cstdio>
#include <thread>

#include "activities/store.hpp"
#include "base/runtime.hpp"
#include "base/utf8.hpp"
#include "host/files.hpp"
#include "host/memory.hpp"

namespace tevask::activities {

void write_activities_json(json::Writer& w, const std::vector<Activity>& activities) {
  w.begin_array();
  for (const auto& a : activities) write(w, a);
  w.end_array();
}

std::string keep_saved_tail(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = text.size() - limit;
  // Never start inside a multi-byte character.
  cut = utf8::boundary_at_or_after(text, cut);
  std::string out = "\xE2\x80\xA6\n";
  out.append(text.substr(cut));
  return out;
}

namespace {

// Copies a text that will be cut without copying the part that is dropped.
void copy_tail(std::string& dst, const std::string& src, std::size_t limit) {
  dst = src.size() <= limit ? src : keep_saved_tail(src, limit);
}

}  // namespace

Activity saved_copy(const Activity& a) {
  // Copy field by field so the long texts are cut while copying, not after.
  Activity s;
  s.agent.plan = a.agent.plan;
  s.agent.step = a.agent.step;
  s.agent.revision = a.agent.revision;
  s.agent.changes = a.agent.changes;
  s.agent.evidence = a.agent.evidence;
  s.agent.needs_check = a.agent.needs_check;
  s.agent.continue_native = a.agent.continue_native;
  s.agent.calls = a.agent.calls;
  s.id = a.id;
  s.folder = a.folder;
  s.dir = a.dir;
  s.origin = a.origin;
  s.prompt = a.prompt;
  s.action = a.action;
  s.title = a.title;
  s.status = a.status;
  s.created_at = a.created_at;
  s.started_at = a.started_at;
  s.finished_at = a.finished_at;
  s.progress = a.progress;
  s.result = a.result;
  s.confirmation = a.confirmation;
  s.message = a.message;
  s.error = a.error;
  s.details.reserve(a.details.size());
  for (const auto& step : a.details) {
    DetailStep d;
    d.kind = step.kind;
    d.title = step.title;
    d.operation = step.operation;
    d.program = step.program;
    d.args = step.args;
    d.cwd = step.cwd;
    d.params = step.params;
    d.exit_code = step.exit_code;
    if (step.error) {
      d.error.emplace();
      copy_tail(*d.error, *step.error, kSavedStepErrorBytes);
    }
    d.duration_ms = step.duration_ms;
    s.details.push_back(std::move(d));
  }
  s.attempts = a.attempts;
  s.runs.reserve(a.runs.size());
  for (const auto& run : a.runs) {
    TermRun r;
    r.command = run.command;
    r.output = keep_saved_tail(run.output.view(), kSavedOutputBytes);
    r.truncated = run.truncated || run.output.size() > kSavedOutputBytes;
    r.exit_code = run.exit_code;
    r.started_at = run.started_at;
    r.duration_ms = run.duration_ms;
    r.running = run.running;
    r.cwd = run.cwd;
    r.skipped = run.skipped;
    r.interactive = run.interactive;
    r.inputs = run.inputs;
    r.interrupted = run.interrupted;
    r.log = run.log;
    s.runs.push_back(std::move(r));
  }
  s.session = a.session;
  s.session_number = a.session_number;
  s.clarifications = a.clarifications;
  s.explain = a.explain;
  s.custom_title = a.custom_title;
  s.reads = a.reads;
  s.read_request = a.read_request;
  s.attachment = a.attachment;
  s.auto_run = a.auto_run;
  s.delicate = a.delicate;
  s.delicate_reason = a.delicate_reason;
  return s;
}

void close_interrupted(Activity& a) {
  if (is_active(a.status)) {
    a.status = ActivityStatus::Cancelled;
    if (!a.finished_at) a.finished_at = a.created_at;
    a.confirmation.reset();
    a.progress.reset();
    a.message = std::string(kInterruptedMessage);
  }
  for (auto& run : a.runs) {
    if (run.running) run.interrupted = true;
    run.running = false;
  }
}

namespace {

// Every save, debounced or at exit, comes through here, so the switch that load_history leaves
// off for a damaged file it could not copy aside keeps that file from being replaced.
void save_now(ActivityStore::Shared& shared) {
  if (!shared.persistent) return;
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(shared.path_mutex);
    path = shared.history_path;
  }
  if (!path) return;
  std::lock_guard save(shared.save_lock);
  std::vector<Activity> copies;
  {
    std::lock_guard lock(shared.mutex);
    copies.reserve(shared.order.size());
    for (const auto& id : shared.order) {
      auto it = shared.by_id.find(id);
      if (it != shared.by_id.end()) copies.push_back(saved_copy(it->second.activity));
    }
  }
  std::string text;
  try {
    // Growing a buffer of tens of megabytes by doubling copies it over and over.
    text.reserve(shared.last_size + shared.last_size / 8);
    json::TextWriter w(text);
    write_activities_json(w, copies);
  } catch (const std::exception& e) {
    shared.report.note(fail(path->string() + ": " + e.what()));
    return;
  }
  copies.clear();
  // The copies were the whole history: counted, so that the heap they leave is trimmed.
  host::note_churn(text.size());
  shared.last_size = text.size();
  shared.report.note(host::write_atomic(*path, text));
  ++shared.writes;  // counted once done, so a reader of the count finds the file written
}

}  // namespace

void ActivityStore::schedule_history_save() {
  if (!shared_->persistent) return;
  if (shared_->save_pending.exchange(true)) return;  // the pending save takes this change too
  // A thread of its own: a save held behind commands waiting on a silent server would leave the
  // change to be lost by a crash meanwhile.
  runtime::thread_after(kSaveDelay, [shared = shared_] {
    shared->save_pending = false;
    save_now(*shared);
  });
}

void ActivityStore::save_history() {
  save_now(*shared_);
}

HistoryLoad ActivityStore::load_history(const std::filesystem::path& path) {
  HistoryLoad report;
  std::vector<Activity> loaded;
  bool may_save = true;

  auto bytes = host::read_file(path);
  if (!bytes) {
    // It exists but cannot be read: nothing can be copied, so it is moved aside instead.
    report.clean = false;
    if (auto aside = host::move_aside(path, "json.bak"))
      report.kept_aside = *aside;
    else
      may_save = false;
  } else if (*bytes) {
    // A full history is a hundred megabytes: its elements are read in parallel, and the file
    // still counts as unreadable as a whole when any of them is not JSON.
    auto elements = (**bytes).starts_with("\xEF\xBB\xBF")
                        ? Result<std::vector<std::string_view>>(fail("byte-order mark"))
                        : json::split_array(**bytes);
    if (!elements) {
      report.clean = false;
    } else {
      std::vector<std::optional<Activity>> read(elements->size());
      std::atomic<bool> not_json{false};
      runtime::parallel_chunks(elements->size(), 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !not_json; ++i) {
          // Repeats are kept so each record can apply its own rule to them.
          auto parsed = json::parse((*elements)[i], json::Duplicates::KeepAll);
          if (!parsed) {
            not_json = true;
            return;
          }
          if (auto activity = Activity::deserialize(*parsed)) read[i] = std::move(*activity);
        }
      });
      if (not_json) {
        report.clean = false;
      } else {
        loaded.reserve(read.size());
        for (auto& activity : read) {
          if (activity)
            loaded.push_back(std::move(*activity));
          else
            ++report.skipped;
        }
        if (report.skipped != 0) report.clean = false;
      }
    }
    // The parse trees, freed by now, held several times the file.
    host::note_churn((**bytes).size());
    if (!report.clean) {
      auto kept = host::keep_damaged(path, **bytes, "json.bak");
      if (kept)
        report.kept_aside = *kept;
      else
        may_save = false;
    }
  }

  {
    std::lock_guard lock(shared_->mutex);
    for (auto& a : loaded) {
      if (shared_->by_id.contains(a.id)) continue;  // the first element with an id wins
      close_interrupted(a);
      shared_->order.push_back(a.id);
      auto id = a.id;
      shared_->by_id.emplace(
          std::move(id), StoredActivity{std::move(a), std::make_shared<std::atomic<bool>>(false)});
      ++report.loaded;
    }
  }
  {
    std::lock_guard lock(shared_->path_mutex);
    shared_->history_path = path;
  }
  if (may_save) shared_->persistent = true;
  return report;
}

}  // namespace tevask::activities
