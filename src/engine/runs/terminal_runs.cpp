/*
 * Turns the events of a session's terminal into runs of an activity. record_run_event picks a
 * handler by event type: a started command takes over or creates the activity that occupies the
 * session, output goes to that activity's last run, its log and the event stream, and the finish
 * closes the run, frees the session and may hand back a next step. Lines sent to a shell that does
 * not report its commands become runs that are never marked running. RunBook remembers the last of
 * them per session, so that blind output finds its owner until close_blind_run ends it.
 */
#include "engine/runs/terminal_runs.hpp"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "actions/git.hpp"
#include "actions/scripts.hpp"
#include "app/state.hpp"
#include "base/text.hpp"
#include "host/file_probe.hpp"
#include "platform/folders.hpp"
#include "policy/command_text.hpp"
#include "sessions/folders.hpp"
#include "sessions/interactive.hpp"
#include "sessions/open.hpp"
#include "term/text.hpp"

namespace tevask::engine {
namespace {

using activities::Action;
using activities::Activity;
using activities::ActivityStatus;
using activities::TermRun;
using Type = activities::Action::Type;
namespace ev = term::event;

// A run that was recorded but has neither begun nor ended. on_input_sent leaves such runs behind,
// and on_command_started looks for them so that one typed line does not end up as two runs.
bool unstarted(const TermRun& run) {
  return !run.running && !run.exit_code && run.output.empty();
}

std::uint64_t since(std::uint64_t start, std::uint64_t now) {
  // Stops at zero: with a clock that went back between the two readings, the unsigned difference
  // would wrap to a huge duration.
  return now >= start ? now - start : 0;
}

// Keeps only the trimmed tail of every finished run that holds more; true when one was cut.
bool trim_runs(Activity& a, std::size_t keep_newest) {
  bool cut = false;
  std::size_t n = a.runs.size();
  // With 8 runs and keep_newest 5, indexes 0 to 2 are visited. Adding to i instead of subtracting
  // from n keeps the test right when there are fewer runs than are to be kept, where the
  // subtraction would wrap.
  for (std::size_t i = 0; i + keep_newest < n; ++i) {
    auto& run = a.runs[i];
    if (run.running) continue;
    if (run.output.keep_tail(kTrimmedOutputBytes)) {
      run.truncated = true;
      cut = true;
    }
  }
  return cut;
}

// A thread nobody waits for; it does nothing once the application state is gone.
template <class F>
void detach(const std::shared_ptr<AppState>& state, F&& work) {
  // The thread carries a weak pointer, so one that has not begun yet does not keep the state
  // alive. Once locked, the shared pointer holds the state until work returns.
  std::thread([weak = std::weak_ptr<AppState>(state), work = std::forward<F>(work)] {
    if (auto s = weak.lock()) work(*s);
  }).detach();
}

// Session side -----------------------------------------------------------------------------

void record_recent_dir(AppState& state, const std::string& folder) {
  (void)state.settings->update([&](settings::Settings& s) {
    // Erasing the folder before putting it at the front moves a known folder up instead of listing
    // it twice. A new folder on a full list makes 16 entries, and the last, least recent one is
    // dropped.
    auto& dirs = s.recent_dirs;
    std::erase_if(dirs,
                  [&](const std::string& d) { return platform::same_folder_canonical(d, folder); });
    dirs.insert(dirs.begin(), folder);
    if (dirs.size() > 15) dirs.resize(15);
  });
  (void)state.settings->save();
}

void on_cwd(AppState& state, const std::string& session_id, const std::string& folder) {
  if (!host::is_directory(folder)) return;
  // Read before the update, so that the old folder can be compared with the new one. A shell that
  // reports the same folder again then causes no write of the settings.
  auto before = state.sessions->get_session(session_id);
  (void)state.sessions->update_session(session_id, [&](sessions::Session& s) { s.cwd = folder; });
  bool same = before && before->cwd && !before->cwd->empty() &&
              platform::same_folder_canonical(*before->cwd, folder);
  if (!same) record_recent_dir(state, folder);
}

// Command side -----------------------------------------------------------------------------

std::optional<std::string> busy_activity(AppState& state, const std::string& session_id) {
  return state.sessions->session_busy_activity(session_id);
}

// The line typed blind no longer owns what the shell shows: its log is closed and its output
// ends as a finished run's does. A shell that reports that very line after all gives it back
// unstarted, for its own capture to fill.
void close_blind_run(AppState& state, RunBook& book, const std::string& session_id,
                     const std::string* reported = nullptr) {
  // Storing nullopt takes the record out of the book, so each blind run is closed once, whichever
  // event comes first.
  auto blind = book.set_blind_run(session_id, std::nullopt);
  if (!blind) return;
  auto& store = *state.activities;
  auto same = [&](Activity& a) {
    // The record is only a position, and runs may have been added or dropped since. Comparing
    // index + 1 with the size also means that an empty list never matches, so back() is not
    // reached on one.
    return blind->index + 1 == a.runs.size() && !a.runs.back().running &&
           a.runs.back().started_at == blind->started_at;
  };
  if (!store.with_activity(blind->activity_id, same).value_or(false)) return;
  auto broken = state.outputs.close_output_log(blind->activity_id);
  book.forget_log_failure(blind->activity_id);
  (void)store.update_activity(blind->activity_id, [&](Activity& a) {
    // Tested again because the store was released after the first test, and the runs may have
    // changed in between.
    if (!same(a)) return;
    auto& run = a.runs.back();
    // A blind run has no exit code and is not running, so once its output is cleared it passes
    // unstarted, the test by which on_command_started can take it over.
    if (reported && run.command == *reported) {
      run.output.clear();
      run.truncated = false;
      run.log.reset();
      return;
    }
    // keep_first takes a length, measured here on the trimmed view: an output of "done" and two
    // line feeds is 6 bytes long and keeps 4.
    run.output.keep_first(text::trim_end(run.output.view()).size());
    if (broken && run.log == broken) run.log.reset();
  });
}

// The activity is chosen in three steps: the one that already occupies the session, else the
// newest in the folder whose last run is this very line, unstarted and in this session, else a new
// quick activity.
void on_command_started(AppState& state, RunBook& book, const std::string& session_id,
                        const std::string& line) {
  // Has to come before the search: it empties the output of a blind run of this same line, and a
  // run with output would not count as unstarted, so the line would be recorded a second time.
  close_blind_run(state, book, session_id, &line);
  auto session = state.sessions->get_session(session_id);
  if (!session) return;
  auto& store = *state.activities;

  std::optional<std::string> chosen;
  // An occupying id whose activity is no longer in the store does not count, and the search goes
  // on as for an idle session.
  if (session->busy && store.get_activity(*session->busy)) chosen = session->busy;
  if (!chosen) {
    auto ids = store.folder_activity_ids(session->folder);
    for (auto it = ids.rbegin(); it != ids.rend() && !chosen; ++it) {
      bool match = store
                       .with_activity(*it,
                                      [&](Activity& a) {
                                        return a.session == session_id && !a.runs.empty() &&
                                               unstarted(a.runs.back()) &&
                                               a.runs.back().command == line;
                                      })
                       .value_or(false);
      if (match) chosen = *it;
    }
    // The later events of this command find their activity through the session's busy mark;
    // without it the output and the finish would be dropped.
    if (chosen) state.sessions->set_session_busy(session_id, chosen);
  }
  if (!chosen) {
    auto created = store.create_activity(session->folder, activities::Origin::quick(), std::nullopt,
                                         Action::exec(line, ""), ActivityStatus::Running, line);
    if (!created) {
      std::fprintf(stderr, "tevask: %s\n", created.error().c_str());
      return;
    }
    chosen = created->id;
    (void)store.with_activity(*chosen,
                              [&](Activity& a) { a.dir = session->cwd.value_or(std::string()); });
    state.sessions->set_session_busy(session_id, chosen);
  }
  const std::string& id = *chosen;

  bool was_cancelled =
      store.with_activity(id, [](Activity& a) { return a.status == ActivityStatus::Cancelled; })
          .value_or(false);
  // A new command revives a cancelled activity. If its flag stayed set, on_command_finished would
  // record this run as cancelled too.
  if (was_cancelled) store.activity_cancel_flag(id)->store(false);

  auto now = activities::now_ms();
  (void)store.update_activity(id, [&](Activity& a) {
    a.session = session_id;
    a.session_number = session->number;
    // Only the last run can be taken over, because output and finish both go to the last run. In
    // any other case a new run is added at the end.
    if (!a.runs.empty() && unstarted(a.runs.back()) && a.runs.back().command == line) {
      a.runs.back().running = true;
      a.runs.back().started_at = now;
    } else {
      // The store lock is held here: the settings lock may be taken inside it, not the reverse.
      auto settings = state.settings->snapshot();
      TermRun run;
      run.command = line;
      run.started_at = now;
      run.running = true;
      run.cwd = session->cwd;
      run.interactive = interactive::detect_interactive(line, settings.interactive_programs,
                                                        settings.plain_programs);
      a.runs.push_back(std::move(run));
    }
    // Past 60 runs the oldest are dropped: with 61, the first goes and the others move down by
    // one. An index noted earlier may then name another run, which is why blind runs are matched
    // by start time as well.
    if (a.runs.size() > kRunsKept)
      a.runs.erase(a.runs.begin(),
                   a.runs.begin() + static_cast<std::ptrdiff_t>(a.runs.size() - kRunsKept));
    a.status = ActivityStatus::Running;
    // The first start is kept, so the time of an activity with several commands spans them all.
    if (!a.started_at) a.started_at = now;
    a.finished_at.reset();
    a.error.reset();
    // A line typed blind that the shell reports after all: its end will be seen.
    if (a.message == kNoIntegrationMessage) a.message.reset();
  });

  // Running an interrupted line again settles the interruption wherever it was noted in this
  // folder. Each activity is read first, so that update_activity is called only for those that
  // carry the mark.
  for (const auto& other : store.folder_activity_ids(session->folder)) {
    if (other == id) continue;
    bool marked = store
                      .with_activity(other,
                                     [&](Activity& a) {
                                       return !a.runs.empty() && a.runs.back().interrupted &&
                                              a.runs.back().command == line;
                                     })
                      .value_or(false);
    if (marked)
      (void)store.update_activity(other, [&](Activity& a) {
        if (!a.runs.empty()) a.runs.back().interrupted = false;
      });
  }
}

// The page hears of a run left without its log file, as of any other write the disk refused:
// the person would otherwise find no file to open and no reason.
void tell_log_lost(AppState& state, const std::string& activity_id, std::size_t run_index) {
  // The command is copied out of the store before notify is called, so the store lock is not held
  // while the notice goes out. A run that is gone by then gives an empty command.
  auto command = state.activities
                     ->with_activity(activity_id,
                                     [&](Activity& a) {
                                       return run_index < a.runs.size() ? a.runs[run_index].command
                                                                        : std::string();
                                     })
                     .value_or(std::string());
  state.notify(log_lost_notice(command));
}

// What on_output carries out of the store callback, so that the logging and publishing can follow
// once the lock is released.
struct Appended {
  std::size_t index = 0;
  std::uint64_t started_at = 0;
  std::size_t skip = 0;  // leading line feeds left out of an empty run's output
};

// Blind output belongs to the run remembered in the book, other output to the activity that
// occupies the session. A chunk for which neither gives an owner is dropped.
void on_output(AppState& state, RunBook& book, const std::string& session_id,
               const ev::Output& out) {
  std::optional<RunBook::BlindRun> blind;
  std::optional<std::string> id;
  if (out.blind) {
    blind = book.blind_run(session_id);
    if (blind) id = blind->activity_id;
  } else {
    id = busy_activity(state, session_id);
  }
  if (!id) return;
  auto& store = *state.activities;
  // The only work under the store lock: the append, and a cut once past the cap.
  auto appended = store.with_activity(*id, [&](Activity& a) -> std::optional<Appended> {
    auto held = std::chrono::steady_clock::now();
    // Reporting from the destructor counts the time of every way out of the callback, early
    // returns included.
    struct Timer {
      RunBook& book;
      std::chrono::steady_clock::time_point since;
      ~Timer() { book.note_output_hold(std::chrono::steady_clock::now() - since); }
    } timer{book, held};
    if (a.runs.empty()) return std::nullopt;
    auto& run = a.runs.back();
    // A blind run is never marked running, so a running one has been taken over by a command the
    // shell did report. Then, or when another run follows it, the chunk is not this run's.
    if (blind &&
        (blind->index + 1 != a.runs.size() || run.running || run.started_at != blind->started_at))
      return std::nullopt;
    Appended r{a.runs.size() - 1, run.started_at, 0};
    // Two line feeds and "file" arriving in an empty run give a skip of 2, and "file" is stored. A
    // chunk of nothing but line feeds leaves the run empty, so the next chunk is treated the same
    // way.
    if (run.output.empty())
      while (r.skip < out.text.size() && out.text[r.skip] == '\n') ++r.skip;
    append_run_output(run, std::string_view(out.text).substr(r.skip));
    return r;
  });
  if (!appended || !*appended) return;
  // The log and the event stream leave out the same leading line feeds as the run, so the three
  // agree on where the output begins.
  std::string text = out.text.substr((*appended)->skip);

  auto started = (*appended)->started_at;
  if (!book.log_failed(*id, started)) {
    // Getting no name is told as a failure only when there is an output folder, this run has no
    // log yet and note_log_failure sees the pair for the first time. The page therefore hears of
    // it once, not with every chunk.
    if (auto name = state.outputs.append_output_log(*id, started, text)) {
      set_run_log(store, *id, std::move(*name), (*appended)->index);
    } else if (state.outputs.folder() && !state.outputs.has_output_log(*id, started) &&
               book.note_log_failure(*id, started)) {
      std::fprintf(stderr, "tevask: the output log of activity %s could not be created\n",
                   id->c_str());
      tell_log_lost(state, *id, (*appended)->index);
    }
  }
  state.events->push_output(*id, (*appended)->index, std::move(text), out.pending, out.viewed);
}

std::optional<NextStep> on_command_finished(const std::shared_ptr<AppState>& state, RunBook& book,
                                            const std::string& session_id,
                                            const ev::CommandFinished& done) {
  auto id = busy_activity(*state, session_id);
  if (!id) return std::nullopt;
  auto& store = *state->activities;
  auto broken_log = state->outputs.close_output_log(*id);
  book.forget_log_failure(*id);
  if (broken_log) {
    auto index = store
                     .with_activity(*id,
                                    [&](Activity& a) -> std::optional<std::size_t> {
                                      // Goes from the newest run to the oldest. The test comes
                                      // before the decrement, so the unsigned index reaches 0
                                      // without wrapping.
                                      for (std::size_t i = a.runs.size(); i-- > 0;)
                                        if (a.runs[i].log == broken_log) return i;
                                      return std::nullopt;
                                    })
                     .value_or(std::nullopt);
    if (index) tell_log_lost(*state, *id, *index);
  }
  // Runs on a thread of its own, so that the terminal's events do not wait for the pruning.
  detach(state, [](AppState& s) { s.outputs.prune_outputs(); });

  // With input still queued only this run ends: the activity keeps its status, the session stays
  // occupied, and the cancel flag is left for the command that comes last.
  bool more = done.queued_input;
  // The exchange reads and clears the flag in one step, so a cancellation is used up by this
  // finish and does not reach the next command.
  bool cancelled = more ? false : store.activity_cancel_flag(*id)->exchange(false);
  std::optional<std::string> working;
  // Looked up out here because the sessions lock must not be taken inside the store callback
  // below.
  if (auto s = state->sessions->get_session(session_id); s && s->cwd && host::is_directory(*s->cwd))
    working = s->cwd;

  // The terminal is free before the end is published: whoever sees the activity finished and
  // starts the next command finds it idle.
  if (!more) state->sessions->set_session_busy(session_id, std::nullopt);
  std::optional<NextStep> next;
  auto now = activities::now_ms();
  auto changed = store.update_activity(*id, [&](Activity& a) {
    if (!a.runs.empty()) {
      auto& run = a.runs.back();
      run.running = false;
      run.exit_code = done.exit_code;
      run.duration_ms = since(run.started_at, now);
      // on_alt_screen cleared what came before the switch to the full screen; what was drawn after
      // it was still appended, and is dropped here.
      if (run.interactive && run.interactive->kind == activities::InteractiveKind::Screen) {
        run.output.clear();
        run.truncated = false;
      }
      run.output.keep_first(text::trim_end(run.output.view()).size());
      // A flood's growth left up to three times the kept tail behind it.
      run.output.settle();
      if (broken_log && run.log == broken_log) run.log.reset();
    }
    // With 7 runs, the first 2 keep at most 8,192 bytes each and the newest 5 stay as they are.
    if (a.runs.size() > kUntrimmedRuns) trim_runs(a, kUntrimmedRuns);
    if (more) return;
    // The exit code is optional, and an empty one is not equal to zero, so a command that ended
    // without a code counts as failed.
    a.status = cancelled                           ? ActivityStatus::Cancelled
               : done.exit_code == std::int32_t{0} ? ActivityStatus::Succeeded
                                                   : ActivityStatus::Failed;
    a.finished_at = now;
    // For an AI task the end of a typed command is not the end of the activity: it moves on to
    // Interpreting, the finish time set just above is taken back, and the caller gets a NextStep
    // to start. A cancelled activity, or one with explain set, stops at the status already chosen.
    if (a.origin.is_ai() && a.action && a.action->typed() && !cancelled && !a.explain) {
      a.agent.needs_check = done.exit_code != std::int32_t{0};
      a.confirmation.reset();
      a.status = ActivityStatus::Interpreting;
      a.finished_at.reset();
      a.title = std::string(kNextStepTitle);
      if (working) a.dir = *working;
      next = NextStep{*id, a.origin.provider, a.origin.model};
    }
  });
  if (more) return std::nullopt;
  if (changed) {
    trim_folder_outputs(*state, changed->folder);
    // A command run in a Git status activity may have changed what its result shows, so the status
    // is read again, away from the thread that handles the terminal's events.
    if (changed->action && changed->action->type == Type::GitStatus) {
      detach(state, [id = *id](AppState& s) {
        s.activities->refresh_activity_git_status(
            id, [](const std::string& folder) -> Result<activities::ActivityResult> {
              auto outcome = actions::git_status(folder);
              if (!outcome.result) return fail(std::move(outcome.result.error()));
              return activities::ActivityResult{std::move(*outcome.result)};
            });
      });
    }
  }
  return next;
}

void on_input_sent(AppState& state, RunBook& book, const std::string& session_id,
                   const ev::InputSent& sent) {
  // Has to come before the new owner is stored: set_blind_run alone would replace the record and
  // leave the older run's log open and its output untrimmed.
  close_blind_run(state, book, session_id);
  auto id = busy_activity(state, session_id);
  if (!id) return;
  auto now = activities::now_ms();
  std::optional<RunBook::BlindRun> owner;
  (void)state.activities->update_activity(*id, [&](Activity& a) {
    for (const auto& line : sent.lines) {
      TermRun run;
      run.command = line;
      run.started_at = now;
      a.runs.push_back(std::move(run));
    }
    // All the lines share one start time, so the index tells which is meant: 3 lines added to 2
    // existing runs make index 4 the owner.
    if (!sent.lines.empty()) owner = RunBook::BlindRun{*id, a.runs.size() - 1, now};
    // Neither a success nor a failure: the end of the run was never seen.
    if (a.status == ActivityStatus::Running) {
      a.status = ActivityStatus::Unknown;
      a.finished_at = now;
      a.message = std::string(kNoIntegrationMessage);
    }
  });
  // Only the last line's output can be told from the rest: it owns what the shell shows next.
  if (owner) (void)book.set_blind_run(session_id, std::move(owner));
  // Freed here because no finish event is expected from such a shell, and the session would
  // otherwise stay occupied.
  state.sessions->set_session_busy(session_id, std::nullopt);
}

void on_input_dropped(AppState& state, const std::string& session_id,
                      const ev::InputDropped& dropped) {
  auto id = busy_activity(state, session_id);
  if (!id) return;
  (void)state.activities->update_activity(*id, [&](Activity& a) {
    if (!a.runs.empty()) a.runs.back().skipped = dropped.lines;
  });
}

void on_alt_screen(AppState& state, const std::string& session_id, const ev::AltScreen& alt) {
  // Leaving the full screen changes nothing: the run stays marked as Screen, and its finish clears
  // the output.
  if (!alt.active) return;
  auto id = busy_activity(state, session_id);
  if (!id) return;
  (void)state.activities->update_activity(*id, [&](Activity& a) {
    if (a.runs.empty() || !a.runs.back().running) return;
    auto& run = a.runs.back();
    // Copied before run.interactive is replaced. A label found when the command started is kept in
    // preference to the raw line.
    std::string label = run.interactive ? run.interactive->label : run.command;
    run.interactive = activities::Interactive{activities::InteractiveKind::Screen, label};
    run.output.clear();
  });
}

}  // namespace

RunEventOutcome record_run_event(const std::shared_ptr<AppState>& state, RunBook& book,
                                 const std::string& session_id, const term::TerminalEvent& event) {
  RunEventOutcome outcome{true, std::nullopt};
  // e is a const reference, so its type is decayed first; otherwise no comparison would match and
  // every event would fall through to the last branch.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::Cwd>)
          on_cwd(*state, session_id, e.cwd);
        else if constexpr (std::is_same_v<E, ev::CommandStarted>)
          on_command_started(*state, book, session_id, e.command_line);
        else if constexpr (std::is_same_v<E, ev::Output>)
          on_output(*state, book, session_id, e);
        else if constexpr (std::is_same_v<E, ev::CommandFinished>)
          outcome.next = on_command_finished(state, book, session_id, e);
        else if constexpr (std::is_same_v<E, ev::InputSent>)
          on_input_sent(*state, book, session_id, e);
        else if constexpr (std::is_same_v<E, ev::InputDropped>)
          on_input_dropped(*state, session_id, e);
        else if constexpr (std::is_same_v<E, ev::AltScreen>)
          on_alt_screen(*state, session_id, e);
        else {
          // The session side has the terminal's end; a line typed blind loses its output here.
          if constexpr (std::is_same_v<E, ev::Exited> || std::is_same_v<E, ev::Evicted>)
            close_blind_run(*state, book, session_id);
          outcome.handled = false;
        }
      },
      event);
  return outcome;
}

bool RunBook::note_log_failure(const std::string& activity_id, std::uint64_t run_started) {
  std::lock_guard lock(failed_mutex_);
  // The start time is part of the key, so a later run of the same activity still gets its own
  // attempt at a log.
  return failed_logs_.emplace(activity_id, run_started).second;
}

bool RunBook::log_failed(const std::string& activity_id, std::uint64_t run_started) {
  std::lock_guard lock(failed_mutex_);
  return failed_logs_.contains({activity_id, run_started});
}

void RunBook::note_output_hold(std::chrono::nanoseconds held) {
  auto ns = held.count();
  auto seen = longest_hold_ns_.load(std::memory_order_relaxed);
  // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
  // another thread has stored as much or more: with 5 stored and 8 held, a 9 that arrives in
  // between stays.
  while (ns > seen &&
         !longest_hold_ns_.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
  }
}

std::optional<RunBook::BlindRun> RunBook::set_blind_run(const std::string& session_id,
                                                        std::optional<BlindRun> run) {
  // Removing the old record and storing the new one under a single lock means that two callers
  // cannot both receive the same run to close. Without a new run the call only removes.
  std::lock_guard lock(blind_mutex_);
  std::optional<BlindRun> before;
  if (auto it = blind_.find(session_id); it != blind_.end()) {
    before = std::move(it->second);
    blind_.erase(it);
  }
  if (run) blind_.emplace(session_id, std::move(*run));
  return before;
}

std::optional<RunBook::BlindRun> RunBook::blind_run(const std::string& session_id) {
  std::lock_guard lock(blind_mutex_);
  auto it = blind_.find(session_id);
  if (it == blind_.end()) return std::nullopt;
  return it->second;
}

void RunBook::forget_log_failure(const std::string& activity_id) {
  std::lock_guard lock(failed_mutex_);
  // The start time is ignored, so the failures of all the activity's runs go together.
  std::erase_if(failed_logs_, [&](const auto& k) { return k.first == activity_id; });
}

std::string log_lost_notice(std::string_view command) {
  constexpr std::size_t kShown = 80;
  std::string shown(text::first_chars(command, kShown));
  // Both sizes are in bytes and differ only when something was cut, so the ellipsis is also right
  // for characters of several bytes.
  if (shown.size() < command.size()) shown += "…";
  return "No se pudo guardar en un archivo la salida de «" + shown +
         "»: solo queda la que muestra el bloque.";
}

void set_run_log(activities::ActivityStore& store, std::string_view activity_id, std::string name,
                 std::size_t run_index) {
  (void)store.with_activity(activity_id, [&](Activity& a) {
    if (run_index < a.runs.size()) a.runs[run_index].log = std::move(name);
  });
}

void trim_folder_outputs(AppState& state, const std::string& folder) {
  auto& store = *state.activities;
  std::vector<std::string> with_runs;
  for (auto& id : store.folder_activity_ids(folder))
    if (store.with_activity(id, [](Activity& a) { return !a.runs.empty(); }).value_or(false))
      with_runs.push_back(std::move(id));
  // Also keeps the subtraction below from wrapping.
  if (with_runs.size() <= kUntrimmedActivities) return;
  // The ids run from oldest to newest: with 23 activities that have runs, those at 0 to 2 are
  // trimmed.
  std::size_t old = with_runs.size() - kUntrimmedActivities;
  for (std::size_t i = 0; i < old; ++i) {
    // Checked by reading first, so that an activity already trimmed is not updated again each time
    // a command finishes in the folder.
    bool long_run = store
                        .with_activity(with_runs[i],
                                       [](Activity& a) {
                                         for (const auto& r : a.runs)
                                           if (!r.running && r.output.size() > kTrimmedOutputBytes)
                                             return true;
                                         return false;
                                       })
                        .value_or(false);
    if (long_run) (void)store.update_activity(with_runs[i], [](Activity& a) { trim_runs(a, 0); });
  }
}

bool append_run_output(TermRun& run, std::string_view text, std::size_t cap) {
  run.output.append(text);
  // truncated is set on a cut but not cleared when a later chunk fits, because the lost beginning
  // does not come back.
  if (!run.output.keep_tail(cap)) return false;
  run.truncated = true;
  return true;
}

}  // namespace tevask::engine
