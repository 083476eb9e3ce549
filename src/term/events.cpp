#include "term/events.hpp"

namespace tevask::term {

Json to_json(const ChannelEvent& event) {
  Json out = Json::object();
  if (const auto* data = std::get_if<ChannelData>(&event)) {
    out["kind"] = "data";
    out["data"] = data->data;
  } else {
    const auto& exit = std::get<ChannelExit>(event);
    out["kind"] = "exit";
    out["code"] = exit.code ? Json(*exit.code) : Json(nullptr);
  }
  return out;
}

}  // namespace tevask::term
