// history.json: the activities of all folders from one run to the next, as one compact JSON
// array in store order. The saved copies are trimmed; the store itself is not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "activities/activity.hpp"
#include "base/json_writer.hpp"

namespace tevask::activities {

inline constexpr std::size_t kSavedOutputBytes = 65536;
inline constexpr std::size_t kSavedStepErrorBytes = 16384;
inline constexpr std::string_view kInterruptedMessage = "Se interrumpió al cerrar Tevask.";

// "[", the activities separated by ",", "]". Also the `activities` of the app-state snapshot.
void write_activities_json(json::Writer& w, const std::vector<Activity>& activities);

// The copy history.json keeps: no pending proposal and no pause, run outputs cut to their last
// 64 KiB and step errors to their last 16 KiB (each behind "…\n"), step outputs dropped.
[[nodiscard]] Activity saved_copy(const Activity& activity);

// "…\n" and the text from the first character boundary at or after byte (size - limit); the
// text itself when it is not longer than `limit`.
[[nodiscard]] std::string keep_saved_tail(std::string_view text, std::size_t limit);

// What loading does to an activity that was still open when the program stopped, and to runs
// that still read as running.
void close_interrupted(Activity& activity);

}  // namespace tevask::activities
