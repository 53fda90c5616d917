// The web view's floor for our own page: a bare window of the same size and settings as ours (no
// bridge, no program behind it) that loads a recorded page, whose script applies the recorded
// changes at their recorded times, over and over (bench/replay-ratio.mjs writes it). Prints the
// CPU of this process (GTK) and of its web process over the seconds given. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" build/bench/replay_window <page.html> [seconds] [name]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "process_cpu.hpp"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 960;
// As long as the program is given to settle before it is measured.
constexpr guint kSettleMs = 8000;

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
  g_timeout_add(run.seconds * 1000, finish, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::cerr << "usage: replay_window <page.html> [seconds] [name]\n";
    return 2;
  }
  Run run;
  if (argc > 2) run.seconds = static_cast<guint>(std::max(1, std::atoi(argv[2])));
  if (argc > 3) run.name = argv[3];
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (uri == nullptr) {
    std::cerr << "replay_window: not a file: " << argv[1] << "\n";
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // As our window: painted without accelerated compositing.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  gtk_widget_show_all(window);
  g_timeout_add(kSettleMs, begin_measuring, &run);
  gtk_main();
  return 0;
}
