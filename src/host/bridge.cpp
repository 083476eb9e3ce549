#include "host/bridge.hpp"

namespace tevask::host {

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
    for (const auto& member : object.get_ref<const Json::object_t&>())
      if (member.first == key && ++seen == 2) return key;
  }
  return std::nullopt;
}

PageMessage read_page_message(std::string_view text) {
  auto message = json::parse(text, json::Duplicates::KeepAll);
  if (!message) return PageNoise{"not JSON: " + message.error()};
  if (!message->is_object()) return PageNoise{"not a JSON object"};
  json::ObjectReader members(*message);
  const Json* id = members.find("id");
  if (id == nullptr || !(id->is_number() || id->is_string()))
    return PageNoise{"no id, or an id that is neither a number nor a text"};
  if (repeated_key(*message, {"id"})) return PageNoise{"the id is given twice"};
  if (repeated_key(*message, {"cmd"})) return PageRefusal{*id, std::string(kRepeatedCmd)};
  if (repeated_key(*message, {"args"})) return PageRefusal{*id, std::string(kRepeatedArgs)};
  const Json* cmd = members.find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return PageRefusal{*id, "Falta «cmd» o no es un texto."};
  const Json* args = members.find("args");
  return PageRequest{*id, cmd->get<std::string>(),
                     args == nullptr || args->is_null() ? Json::object() : *args};
}

}  // namespace tevask::host
