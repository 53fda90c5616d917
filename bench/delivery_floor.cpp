// What one delivery of events to the page costs, by the way it travels: a bare window of the same
// size and settings as ours receives batches of three device lines (the link's 60 lines a second
// in 50 ms batches) as
//   - a script:             evaluate_javascript("deliver([...])"),
//   - a function call:      call_async_javascript_function("deliver(JSON.parse(batch))", {batch}),
//   - the answer to a call: the page keeps one call waiting and the host answers it with the batch,
// 20 and 10 times a second. The page parses each line, as ours does, and draws nothing. Prints the
// CPU of this process (GTK) and of its web process per row. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" build/bench/delivery_floor [seconds]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_window.hpp"
#include "scenario_rows.hpp"

namespace {

constexpr guint kSettleMs = 8000;
constexpr int kLinesPerBatch = 3;

enum class Way { None, Script, FunctionCall, Answer };

struct Scenario {
  const char* name;
  Way way;
  guint interval_ms;
};

constexpr std::array kScenarios{
    Scenario{"nothing delivered", Way::None, 0},
    Scenario{"script, 20 a second", Way::Script, 50},
    Scenario{"function call, 20 a second", Way::FunctionCall, 50},
    Scenario{"answer to a call, 20 a second", Way::Answer, 50},
    Scenario{"script, 10 a second", Way::Script, 100},
    Scenario{"function call, 10 a second", Way::FunctionCall, 100},
    Scenario{"answer to a call, 10 a second", Way::Answer, 100},
};

constexpr const char* kPage = R"(<!doctype html><html><body><div id="count">0</div><script>
let received = 0;
window.deliver = (batch) => {
  for (const [, payload] of batch) if (JSON.parse(payload.line).type === "value") received += 1;
};
window.askForBatches = async () => {
  for (;;) {
    const text = await window.webkit.messageHandlers.bench.postMessage("next");
    if (text === "stop") return;
    window.deliver(JSON.parse(text));
  }
};
</script></body></html>)";

struct Run {
  WebKitWebView* view = nullptr;
  Way way = Way::None;
  guint ticker = 0;
  long sequence = 0;
  WebKitScriptMessageReply* waiting = nullptr;  // the page's call for the next batch
  JSCContext* waiting_context = nullptr;
};

// The JSON text of one batch: [["serial-event", {connection, kind, line}], ...].
std::string batch(Run& run) {
  std::string text = "[";
  for (int i = 0; i < kLinesPerBatch; ++i) {
    if (i != 0) text += ',';
    text += R"(["serial-event",{"connection":1,"kind":"line","line":"{\"type\":\"value\",)"
            R"(\"ecu\":2024,\"pid\":12,\"key\":\"7E8:0C\",\"raw\":\"41 0C 1A F8\",\"value\":)" +
            std::to_string(++run.sequence) + R"(}"}])";
  }
  return text + "]";
}

void answer_waiting(Run& run, const std::string& text) {
  if (run.waiting == nullptr) return;
  JSCValue* value = jsc_value_new_string(run.waiting_context, text.c_str());
  webkit_script_message_reply_return_value(run.waiting, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(run.waiting);
  g_object_unref(run.waiting_context);
  run.waiting = nullptr;
  run.waiting_context = nullptr;
}

gboolean on_page_call(WebKitUserContentManager* /*manager*/, JSCValue* value,
                      WebKitScriptMessageReply* reply, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.waiting = webkit_script_message_reply_ref(reply);
  run.waiting_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  return TRUE;
}

gboolean deliver(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  const std::string events = batch(run);
  switch (run.way) {
    case Way::Script: {
      const std::string script = "deliver(" + events + ");";
      webkit_web_view_evaluate_javascript(run.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
      break;
    }
    case Way::FunctionCall: {
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert_value(&arguments, "batch", g_variant_new_string(events.c_str()));
      webkit_web_view_call_async_javascript_function(run.view, "deliver(JSON.parse(batch));", -1,
                                                     g_variant_dict_end(&arguments), nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
      break;
    }
    case Way::Answer:
      answer_waiting(run, events);
      break;
    case Way::None:
      break;
  }
  return G_SOURCE_CONTINUE;
}

// Sets up the row's way of delivering and delivers until the row ends.
void start_delivering(Run& run, const Scenario& scenario) {
  run.way = scenario.way;
  if (scenario.way == Way::Answer) {
    webkit_web_view_evaluate_javascript(run.view, "askForBatches();", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  if (scenario.way != Way::None) run.ticker = g_timeout_add(scenario.interval_ms, deliver, &run);
}

void stop_delivering(Run& run) {
  if (run.ticker != 0) g_source_remove(run.ticker);
  run.ticker = 0;
  answer_waiting(run, "stop");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Run run;
  bench::ScenarioRows rows;
  rows.program = "delivery_floor";
  if (argc > 1) rows.seconds = static_cast<guint>(std::max(1, std::atoi(argv[1])));
  for (const Scenario& scenario : kScenarios) rows.names.push_back(scenario.name);
  rows.start = [&run](std::size_t row) { start_delivering(run, kScenarios.at(row)); };
  rows.stop = [&run](std::size_t) { stop_delivering(run); };
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_page_call),
                   &run);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  run.view = bench::bare_window(content);
  webkit_web_view_load_html(run.view, kPage, nullptr);
  std::printf("%u s per row, window %d x %d, %d lines a batch\n", rows.seconds, bench::kWindowWidth,
              bench::kWindowHeight, kLinesPerBatch);
  rows.run_after(kSettleMs);
  gtk_main();
  return 0;
}
