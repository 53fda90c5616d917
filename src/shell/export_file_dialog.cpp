/*
 * Bridges a blocking question on a command thread to a GTK save dialog on the thread that runs the
 * default main context. choose() registers a shared request, queues show() there and sleeps on the
 * request's future; show() builds the dialog, whose signals pass the result to answer(). A
 * response, the dialog's destruction and close() can each reach answer() for the same request: the
 * first fulfils the promise and later ones do nothing. The mutex guards the waiting list, the
 * closed flag and the answered flags.
 */
#include "shell/export_file_dialog.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <future>
#include <system_error>

#include "base/utf8.hpp"
#include "shell/app_identity.hpp"

namespace zelk::shell {

using Chosen = Result<std::optional<std::string>>;

// One question and its promise, shared by the asking thread, the waiting list and the GTK
// callbacks, so it lives until the last of them lets go.
struct GtkExportFileChooser::Request {
  GtkExportFileChooser* chooser;
  std::string suggested_name;
  std::string title;
  std::promise<Chosen> promise;
  bool answered = false;        // under the chooser's mutex
  GtkWidget* dialog = nullptr;  // window's thread only
};

namespace {

using Held = std::shared_ptr<GtkExportFileChooser::Request>;

// Gives null when no toplevel has the name, and the dialog then opens without a parent. Only the
// list is freed, since GTK keeps owning the windows.
GtkWindow* program_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (g_strcmp0(gtk_widget_get_name(widget), kWindowLabel) == 0) found = GTK_WINDOW(widget);
  }
  g_list_free(windows);
  return found;
}

void drop_held(gpointer data, GClosure* /*closure*/) { delete static_cast<Held*>(data); }

}  // namespace

Chosen GtkExportFileChooser::choose(const std::string& suggested_name, const std::string& title) {
  auto request = std::make_shared<Request>();
  request->chooser = this;
  request->suggested_name = suggested_name;
  request->title = title;
  std::future<Chosen> answered = request->promise.get_future();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::optional<std::string>{};
    waiting_.push_back(request);
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show, new Held(request),
                             [](gpointer data) { delete static_cast<Held*>(data); });
  // Blocks until answer() runs, so calling this on the window's thread would stall the loop that
  // has to deliver the response.
  return answered.get();
}

void GtkExportFileChooser::answer(Request& request, Chosen chosen) {
  std::lock_guard lock(mutex_);
  // A promise can be set once; a second set_value would throw.
  if (request.answered) return;
  request.answered = true;
  request.dialog = nullptr;
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [&request](const Held& held) { return held.get() == &request; }),
                 waiting_.end());
  request.promise.set_value(std::move(chosen));
}

int GtkExportFileChooser::show(void* data) {
  const Held& request = *static_cast<Held*>(data);
  GtkExportFileChooser& self = *request->chooser;
  {
    std::lock_guard lock(self.mutex_);
    // close() may have answered while this call was still queued.
    if (request->answered) return G_SOURCE_REMOVE;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request->title.c_str(), program_window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  request->dialog = dialog;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (auto documents = self.documents_.locate(); documents.ok()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(documents.value(), ignored)) {
      gtk_file_chooser_set_current_folder(chooser, documents.value().c_str());
    }
  }
  gtk_file_chooser_set_current_name(chooser, request->suggested_name.c_str());

  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer held) {
        Request& r = **static_cast<Held*>(held);
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
          gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(shown));
          if (name != nullptr) path = std::string(name);
          g_free(name);
        }
        if (path && !is_valid_utf8(*path)) {
          r.chooser->answer(r, Chosen::failure("The chosen file name is not valid UTF-8"));
        } else {
          r.chooser->answer(r, std::move(path));
        }
        // Destroying comes after the answer: the destroy handler below answers as cancelled, which
        // would win over the chosen path if it ran first.
        gtk_widget_destroy(GTK_WIDGET(shown));
      }),
      new Held(request), drop_held, GConnectFlags{});
  // Gone without an answer (its window closed first): the asking thread still hears back.
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget* /*gone*/, gpointer held) {
                          Request& r = **static_cast<Held*>(held);
                          r.chooser->answer(r, std::optional<std::string>{});
                        }),
                        new Held(request), drop_held, GConnectFlags{});
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

void GtkExportFileChooser::close() {
  std::vector<Held> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // A copy, because answer() erases from waiting_.
    open = waiting_;
  }
  for (const Held& request : open) {
    // Read before answer(), which resets the field. The lock is free by now, as answer() takes it
    // itself, also from the destroy handler.
    GtkWidget* dialog = request->dialog;
    answer(*request, std::optional<std::string>{});
    if (dialog != nullptr) gtk_widget_destroy(dialog);
  }
}

}  // namespace zelk::shell
