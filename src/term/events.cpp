/*
 * Writes a page message as one JSON object: the "kind" tag, then the fields listed in the table of
 * the alternative it holds.
 */
#include "term/events.hpp"

#include "base/json_record.hpp"

namespace tevask::term {
namespace {

constexpr std::array<json::Field<ChannelData>, 1> kDataFields{{
    json::written<&ChannelData::data>("data"),
}};
constexpr std::array<json::Field<ChannelExit>, 1> kExitFields{{
    json::written<&ChannelExit::code>("code"),
}};

// The tag first, then the fields of the alternative the event holds.
constexpr std::string_view kTag = "kind";
// Indexed by the 0 and 1 that write passes for data and exit, so both places must change together.
constexpr std::array<std::string_view, 2> kKinds = {"data", "exit"};

template <class T, std::size_t N>
void write_tagged(json::Writer& w, std::size_t kind, const T& event,
                  const std::array<json::Field<T>, N>& fields) {
  w.begin_object();
  w.key(kTag);
  w.string(kKinds[kind]);
  json::write_fields(w, event, std::span<const json::Field<T>>(fields));
  w.end_object();
}

}  // namespace

void write(json::Writer& w, const ChannelEvent& event) {
  // std::get throws on an alternative other than ChannelExit, so a third message type needs its
  // own branch here.
  if (const auto* data = std::get_if<ChannelData>(&event))
    write_tagged(w, 0, *data, kDataFields);
  else
    write_tagged(w, 1, std::get<ChannelExit>(event), kExitFields);
}

Json to_json(const ChannelEvent& event) {
  return json::to_tree(event);
}

}  // namespace tevask::term
