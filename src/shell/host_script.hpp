#pragma once

#include <string>
#include <string_view>

namespace zelk::shell {

// Injected before the page's own scripts. Calls and results travel as JSON text so that
// nothing depends on WebKit's value conversion (which does not keep key order). A call is
// {"id", "command", "args"}, numbered from 1 so the backend can tell calls apart. A reply is
// "1" + result JSON or "0" + error text; a failed call rejects with that text as a string.
// `cloud` carries the cloud project's address and publishable key (empty when not configured);
// the script is the head, the settings' JSON object, then the tail.
inline constexpr const char* kHostScriptHead = R"JS((() => {
  const cloud = Object.freeze()JS";

inline constexpr const char* kHostScriptTail = R"JS();
  const channel = window.webkit.messageHandlers.zelk;
  const listeners = new Map();
  let nextId = 0;
  const host = Object.freeze({
    cloud,
    invoke(command, args) {
      nextId += 1;
      const message = JSON.stringify({ id: nextId, command: String(command), args: args ?? {} });
      return channel.postMessage(message).then(
        (reply) => {
          const text = String(reply);
          if (text[0] === "1") return JSON.parse(text.slice(1));
          throw text.slice(1);
        },
        (error) => { throw String(error && error.message ? error.message : error); });
    },
    listen(event, callback) {
      const list = listeners.get(event) ?? [];
      list.push(callback);
      listeners.set(event, list);
      return Promise.resolve(() => {
        const i = list.indexOf(callback);
        if (i >= 0) list.splice(i, 1);
      });
    },
  });
  Object.defineProperty(window, "zelkHost", { value: host });
  Object.defineProperty(window, "__zelkDeliver", {
    value: (batch) => {
      for (const [event, payload] of batch) {
        for (const callback of listeners.get(event) ?? []) {
          try { callback(payload); } catch (e) { console.error(e); }
        }
      }
    },
  });
})();)JS";

// The host script with the cloud settings given as a JSON object text.
inline std::string host_script(std::string_view cloud_json) {
  return std::string(kHostScriptHead) + std::string(cloud_json) + kHostScriptTail;
}

}  // namespace zelk::shell
