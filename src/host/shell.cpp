/*
 * Holds a reply callback that is called at most once, and sends a failure through it when the
 * responder is overwritten or destroyed unanswered.
 */
#include "host/shell.hpp"

#include <fmt/format.h>

namespace tevask::host {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (send_) answer(fail("La orden se canceló."));
    send_ = std::exchange(other.send_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (send_) answer(fail("La orden terminó sin respuesta."));
}

void Responder::answer(Result<Json> result) {
  if (!send_) return;
  // Emptied before the call, so a second answer, even from inside `send`, does nothing.
  auto send = std::move(send_);
  send_ = nullptr;
  send(std::move(result));
}

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace tevask::host
