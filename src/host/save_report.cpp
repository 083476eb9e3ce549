#include "host/save_report.hpp"

#include <cstdio>

namespace tevask::host {

std::string save_failed_notice(const std::string& reason) {
  std::string text = "No se pudieron guardar los cambios: " + reason;
  if (!text.ends_with('.')) text += '.';
  return text;
}

void SaveReport::set_notice(Notice notice) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(notice);
}

void SaveReport::note(const Result<void>& saved) {
  Notice notice;
  {
    std::lock_guard lock(mutex_);
    bool was_failing = failing_;
    failing_ = !saved;
    if (saved || was_failing) return;
    notice = notice_;
  }
  std::fprintf(stderr, "tevask: %s not saved: %s\n", file_.c_str(), saved.error().c_str());
  if (notice) notice(save_failed_notice(saved.error()));
}

}  // namespace tevask::host
