/*
 * Turns two procfs snapshots into the rows of the process list. list_processes takes the stored
 * snapshot as the base, or samples twice when there is none, hands both to processes_between and
 * then keeps the newer one for the next call. That snapshot is the one state shared between calls,
 * so calls running at once may measure against the same base.
 */
#include "tools/processes.hpp"

#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/json_record.hpp"

namespace tevask::tools {
namespace {

using json::written;
constexpr std::array<json::Field<Process>, 8> kProcessFields{{
    written<&Process::pid>("pid"),
    written<&Process::parent>("parent"),
    written<&Process::name>("name"),
    written<&Process::memory>("memory"),
    written<&Process::cpu>("cpu"),
    written<&Process::ports>("ports"),
    written<&Process::started>("started"),
    written<&Process::owner>("owner"),
}};

// The last list taken, the base of the next one's percentages. Swapped under the lock only;
// procfs is read without it.
struct Previous {
  std::mutex mutex;
  std::optional<host::ProcSnapshot> snapshot;
};
// Allocated once and never deleted, so it stays usable by threads still running while static
// objects are destroyed at exit.
Previous& previous() {
  static auto* p = new Previous();
  return *p;
}

}  // namespace

std::string_view owner_name(host::ProcOwner owner) {
  switch (owner) {
    case host::ProcOwner::Self:
      return "self";
    case host::ProcOwner::System:
      return "system";
    case host::ProcOwner::Other:
      return "other";
  }
  return "other";
}

void write(json::Writer& w, const Process& p) {
  json::write_record(w, p, kProcessFields);
}

std::string percent_text(double percent) {
  // Written as a negated test so that NaN gives "0" too, like zero and negative values.
  if (!(percent > 0)) return "0";
  // Works in whole tenths: 12.34 becomes 123 and "12.3", 5.04 becomes 50 and "5".
  auto tenths = static_cast<std::uint64_t>(std::llround(percent * 10));
  auto whole = std::to_string(tenths / 10);
  return tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10);
}

std::vector<Process> processes_between(const host::ProcSnapshot& before,
                                       const host::ProcSnapshot& now, long ticks_per_second,
                                       std::optional<std::uint64_t> boot_ticks) {
  // The pointers lead into `before`, which must stay unchanged while the map is used.
  std::unordered_map<std::uint32_t, const host::ProcInfo*> earlier;
  earlier.reserve(before.processes.size());
  for (const auto& p : before.processes) earlier.emplace(static_cast<std::uint32_t>(p.pid), &p);
  double seconds = std::chrono::duration<double>(now.taken - before.taken).count();
  std::vector<Process> out;
  out.reserve(now.processes.size());
  for (const auto& p : now.processes) {
    Process row;
    row.pid = static_cast<std::uint32_t>(p.pid);
    if (p.parent > 0) row.parent = static_cast<std::uint32_t>(p.parent);
    row.name = p.name;
    row.memory = p.memory;
    std::uint64_t used = p.cpu_ticks;
    if (auto it = earlier.find(row.pid);
        it != earlier.end() && it->second->start_ticks == p.start_ticks)
      used = p.cpu_ticks >= it->second->cpu_ticks ? p.cpu_ticks - it->second->cpu_ticks : 0;
    // At 100 ticks a second, 30 ticks over 2 seconds are 0.3 / 2 * 100 = 15 percent. Snapshots
    // with no time between them give 0 instead of a division by zero.
    double percent = seconds > 0 ? static_cast<double>(used) /
                                       static_cast<double>(ticks_per_second) / seconds * 100.0
                                 : 0.0;
    row.cpu = percent_text(percent);
    row.ports = p.ports;
    row.owner = owner_name(p.owner);
    if (boot_ticks) {
      // Whole seconds and the remainder are scaled apart, which keeps the products small and the
      // fraction exact: at 100 ticks a second, 12,345 ticks are 1,230,000,000 + 4,500,000 units.
      auto tck = static_cast<std::uint64_t>(ticks_per_second);
      row.started = std::to_string(*boot_ticks + p.start_ticks / tck * 10'000'000 +
                                   p.start_ticks % tck * 10'000'000 / tck);
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<Process> list_processes() {
  std::optional<host::ProcSnapshot> before;
  {
    std::lock_guard lock(previous().mutex);
    before = previous().snapshot;
  }
  if (!before) {
    before = host::list_processes();
    std::this_thread::sleep_for(kFirstSampleGap);
  }
  auto now = host::list_processes();
  auto rows =
      processes_between(*before, now, host::clock_ticks_per_second(), host::boot_time_ticks());
  {
    std::lock_guard lock(previous().mutex);
    // A list that started earlier but finished later must not replace a newer base.
    if (!previous().snapshot || previous().snapshot->taken < now.taken)
      previous().snapshot = std::move(now);
  }
  return rows;
}

}  // namespace tevask::tools
