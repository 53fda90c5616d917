// The web view's floor for our own page: a bare window of the same size and settings as ours (no
// bridge, no program behind it) that loads a recorded page, whose script applies the recorded
// changes at their recorded times, over and over (bench/replay-ratio.mjs writes it). Prints the
// CPU of this process (GTK) and of its web process over the seconds given, after a line
// "measuring" when they begin, so that a caller can measure another window over the same seconds;
// the window stands at the x given, beside another one rather than over it. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" build/bench/replay_window <page.html> [seconds] [name]
//   [x]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bare_window.hpp"
#include "process_cpu.hpp"

namespace {

// The replayed page's first loop (parsing, first layouts, compiling) is not the steady state.
constexpr guint kSettleMs = 5000;

struct Run {
  pid_t web = -1;
  guint seconds = 15;
  std::string name = "replay";
  bench::CpuWindow cpu;
};

gboolean finish(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.cpu.print(run.name.c_str(), run.web, run.seconds);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean begin_measuring(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.web = bench::web_process();
  if (run.web < 0) {
    std::cerr << "replay_window: the web process is not found\n";
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  run.cpu.begin(run.web);
  std::cout << "measuring" << std::endl;
  g_timeout_add(run.seconds * 1000, finish, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::cerr << "usage: replay_window <page.html> [seconds] [name] [x]\n";
    return 2;
  }
  Run run;
  if (argc > 2) run.seconds = static_cast<guint>(std::max(1, std::atoi(argv[2])));
  if (argc > 3) run.name = argv[3];
  const int x = argc > 4 ? std::atoi(argv[4]) : 0;
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) {
    std::cerr << "replay_window: not a file: " << argv[1] << "\n";
    return 2;
  }
  WebKitWebView* view = bench::bare_window(nullptr, x);
  // A replay page that fails says why, rather than measuring a page that does nothing.
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                              TRUE);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  g_timeout_add(kSettleMs, begin_measuring, &run);
  gtk_main();
  return 0;
}
