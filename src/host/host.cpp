/*
 * Delivers at most one answer per Responder: answering empties both callbacks before either runs,
 * so a later answer or the destructor finds nothing to send. Overwriting an unanswered one sends
 * it an error first.
 */
#include "host/host.hpp"

#include <fmt/format.h>

namespace tevask::host {

Responder& Responder::operator=(Responder&& other) noexcept {
  // Without this check a self-move would cancel its own pending call.
  if (this != &other) {
    if (send_) answer(fail("La orden se canceló."));
    send_ = std::exchange(other.send_, nullptr);
    send_text_ = std::exchange(other.send_text_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (send_) answer(fail("La orden terminó sin respuesta."));
}

void Responder::answer(Result<Json> result) {
  if (!send_) return;
  // Emptied before the call, so a callback that reaches this object again cannot answer twice.
  auto send = std::exchange(send_, nullptr);
  send_text_ = nullptr;
  send(std::move(result));
}

void Responder::answer(JsonText text) {
  if (!send_) return;
  auto send = std::exchange(send_, nullptr);
  if (auto send_text = std::exchange(send_text_, nullptr)) {
    send_text(std::move(text));
    return;
  }
  auto parsed = json::parse(text.text);
  send(parsed ? Result<Json>(std::move(*parsed)) : fail("Respuesta no válida: " + parsed.error()));
}

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace tevask::host
