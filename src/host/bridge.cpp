/*
 * Holds both directions of the page's link to the core. bridge_script supplies the script that
 * gives the page its calls, listeners and channels and takes batches of answers, events and
 * channel messages back. read_page_message handles what the page posts: it mends lone surrogate
 * escapes before parsing, then sorts the text into a request, a refusal that can be answered by
 * id, or noise that cannot.
 */
#include "host/bridge.hpp"

#include <optional>

namespace tevask::host {

// In the script, each call is stored under its id before it is posted, so an answer finds it
// however soon it comes, and is removed by its first answer, so a second one is ignored. A channel
// travels inside the arguments as {"$channel": id}. A handler that throws is logged and does not
// stop the batch items after it.
std::string_view bridge_script() {
  // Kept in step with ui/src/lib/ipc.ts.
  static constexpr std::string_view kScript = R"js((() => {
  "use strict";
  if (window.__TEVASK__) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tevask;
  // Ids start somewhere new on every load, so an answer meant for an earlier load finds nothing.
  const start = () => crypto.getRandomValues(new Uint32Array(1))[0] * 1024 + 1;
  let nextCall = start();
  let nextChannel = start();
  const calls = new Map();
  const channels = new Map();
  const listeners = new Map();
  const offline = "No hay conexión con Tevask.";

  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      if (!port) return reject(offline);
      const id = nextCall++;
      let text;
      try {
        text = JSON.stringify({ id, cmd, args });
      } catch (e) {
        return reject("No se pudieron enviar los datos de «" + cmd + "».");
      }
      calls.set(id, { resolve, reject });
      try {
        port.postMessage(text);
      } catch (e) {
        calls.delete(id);
        reject(offline);
      }
    });

  const listen = (event, handler) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  };

  class Channel {
    constructor(onMessage) {
      this.id = nextChannel++;
      this.onmessage = typeof onMessage === "function" ? onMessage : () => {};
      channels.set(this.id, this);
    }
    toJSON() {
      return { $channel: this.id };
    }
  }

  const deliver = (batch) => {
    for (const item of batch) {
      try {
        if ("id" in item) {
          const call = calls.get(item.id);
          if (!call) continue;
          calls.delete(item.id);
          if ("ok" in item) call.resolve(item.ok);
          else call.reject(item.err);
        } else if ("event" in item) {
          const set = listeners.get(item.event);
          if (set) for (const entry of [...set]) entry.handler(item.payload);
        } else if ("channel" in item) {
          const channel = channels.get(item.channel);
          if (channel) channel.onmessage(item.message);
        }
      } catch (e) {
        console.error(e);
      }
    }
  };

  const define = (name, value) =>
    Object.defineProperty(window, name, { value, writable: false, configurable: false });
  define("__TEVASK__", Object.freeze({ invoke, listen, Channel }));
  define("__TEVASK_DELIVER__", deliver);
})();
)js";
  return kScript;
}

std::optional<std::string_view> repeated_key(const Json& object,
                                             std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return std::nullopt;
  for (auto key : keys) {
    int seen = 0;
    // Walks the stored members one by one, since a lookup by key would show only one of the
    // repeats.
    for (const auto& member : object.get_ref<const Json::object_t&>())
      if (member.first == key && ++seen == 2) return key;
  }
  return std::nullopt;
}

namespace {

// The UTF-16 unit of the four hex digits at `at`, if there are four.
std::optional<unsigned> hex_unit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (char c : text.substr(at, 4)) {
    unit <<= 4;
    if (c >= '0' && c <= '9')
      unit |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      unit |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      unit |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return unit;
}

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  // Each replacement is six characters, as long as the escape it stands for, so the result has the
  // length of the input.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Backslashes stand only inside strings; each escape is taken whole, so "\\u" stays text.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    auto unit = text[i + 1] == 'u' ? hex_unit(text, i + 2) : std::nullopt;
    if (!unit) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high && text.substr(i + 6, 2) == "\\u")
      if (auto next = hex_unit(text, i + 8); next && *next >= 0xDC00 && *next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 12;
        continue;
      }
    out.append(high || low ? std::string_view("\\ufffd") : text.substr(i, 6));
    i += 6;
  }
  return out;
}

PageMessage read_page_message(std::string_view text) {
  auto message = json::parse(replace_lone_surrogates(text), json::Duplicates::KeepAll);
  if (!message) return PageNoise{"not JSON: " + message.error()};
  if (!message->is_object()) return PageNoise{"not a JSON object"};
  json::ObjectReader members(*message);
  const Json* id = members.find("id");
  if (id == nullptr || !(id->is_number() || id->is_string()))
    return PageNoise{"no id, or an id that is neither a number nor a text"};
  // The id is settled before the other members, because a refusal needs one unambiguous id to be
  // answered under.
  if (repeated_key(*message, {"id"})) return PageNoise{"the id is given twice"};
  if (repeated_key(*message, {"cmd"})) return PageRefusal{*id, std::string(kRepeatedCmd)};
  if (repeated_key(*message, {"args"})) return PageRefusal{*id, std::string(kRepeatedArgs)};
  const Json* cmd = members.find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return PageRefusal{*id, "Falta «cmd» o no es un texto."};
  // Absent or null arguments become an empty object; any other value, an array for example, is
  // passed on as it is.
  const Json* args = members.find("args");
  return PageRequest{*id, cmd->get<std::string>(),
                     args == nullptr || args->is_null() ? Json::object() : *args};
}

}  // namespace tevask::host
