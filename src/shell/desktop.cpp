#include "shell/desktop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/event_names.hpp"
#include "shell/app_identity.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/host_script.hpp"
#include "shell/web_view_guard.hpp"

namespace zelk::shell {
namespace {

// A close asks the page to write what it still holds (learning progress is saved at most every
// 2 s) and waits for the script to finish, but never longer than this: a page that does not
// answer must not keep the program from ending.
constexpr guint kCloseAnswerMs = 1000;
const std::string kWindowClosingScript =
    std::string(R"(window.__zelkDeliver?.([[")") + kWindowClosingName + R"(", null]]);)";

// A batch of events reaches the page as one short script whose argument is the batch's JSON
// text: JSON is an expression, so the page's deliver function gets the array without a
// JSON.parse of its own. Measured with this WebKit (bench/delivery_floor.cpp), a script costs both
// processes less than a call of a fixed function with the batch as its argument, or than the
// answer to a call the page keeps waiting: their argument conversion and wrapping cost more than
// compiling the few bytes around the array.
constexpr std::string_view kDeliverHead = "window.__zelkDeliver(";
constexpr std::string_view kDeliverTail = ");";

// A call the page waits for while its command runs off this thread.
struct WaitingCall {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

struct Shell {
  BridgeCalls* calls = nullptr;
  EventQueue* events = nullptr;
  std::uint64_t last_ticket = 0;
  std::map<std::uint64_t, WaitingCall> waiting;  // bounded by the calls the lanes hold
  const std::function<void()>* on_exit = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool exiting = false;
  bool closing = false;
  guint close_timer = 0;
  std::string content_policy;
};

std::string user_folder(const char* xdg_variable, const char* home_fallback) {
  const char* xdg = std::getenv(xdg_variable);
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/zelkobd";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/" + home_fallback + "/zelkobd";
}

std::string cloud_settings_json(const CloudSettings& cloud) {
  return nlohmann::json{{"supabaseUrl", cloud.url}, {"supabaseAnonKey", cloud.anon_key}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* shell = static_cast<const Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedFile file = serve_embedded(path != nullptr ? path : "/");

  GBytes* bytes = g_bytes_new(file.body.data(), file.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(file.body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file.media_type.c_str());
  // Once custom headers are set WebKit takes the content type from them, so it goes in too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file.media_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", shell->content_policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void return_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* answer = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

gboolean on_script_call(WebKitUserContentManager* /*manager*/, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->view == nullptr || !shows_own_page(shell->view)) {
    webkit_script_message_reply_return_error_message(reply, "Refused");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string message = raw != nullptr ? raw : "";
  g_free(raw);
  const std::uint64_t ticket = ++shell->last_ticket;
  if (auto now = shell->calls->take(ticket, std::move(message))) {
    return_reply(reply, jsc_value_get_context(value), *now);
    return TRUE;
  }
  shell->waiting.emplace(ticket,
                         WaitingCall{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  return TRUE;
}

void release(WaitingCall& call) {
  webkit_script_message_reply_unref(call.reply);
  g_object_unref(call.context);
}

// Events first, then the answers of the calls that settled meanwhile, each in order.
gboolean deliver_events(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  Drained drained = shell->events->drain();
  if (drained.events && shell->view != nullptr && !shell->exiting) {
    std::string script;
    script.reserve(kDeliverHead.size() + drained.events->size() + kDeliverTail.size());
    script.append(kDeliverHead).append(*drained.events).append(kDeliverTail);
    webkit_web_view_evaluate_javascript(shell->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  for (const CallAnswer& answer : drained.answers) {
    const auto found = shell->waiting.find(answer.ticket);
    if (found == shell->waiting.end()) continue;
    return_reply(found->second.reply, found->second.context, answer.reply);
    release(found->second);
    shell->waiting.erase(found);
  }
  return G_SOURCE_REMOVE;
}

void on_window_destroy(GtkWidget* /*window*/, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->exiting) return;
  shell->exiting = true;
  shell->view = nullptr;
  shell->window = nullptr;
  (*shell->on_exit)();
  gtk_main_quit();
}

void finish_close(Shell* shell) {
  if (shell->close_timer != 0) {
    g_source_remove(shell->close_timer);
    shell->close_timer = 0;
  }
  if (shell->window != nullptr) gtk_widget_destroy(shell->window);
}

// The page's answer is the end of the script, whatever it returned or threw.
void on_page_closing_done(GObject* view, GAsyncResult* result, gpointer data) {
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) g_object_unref(value);
  finish_close(static_cast<Shell*>(data));
}

gboolean on_page_closing_overdue(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->close_timer = 0;
  finish_close(shell);
  return G_SOURCE_REMOVE;
}

// Every way of closing comes here; a second request while the page is answering adds nothing.
void request_close(Shell* shell) {
  if (shell->closing || shell->window == nullptr) return;
  shell->closing = true;
  if (shell->view == nullptr) {
    finish_close(shell);
    return;
  }
  shell->close_timer = g_timeout_add(kCloseAnswerMs, on_page_closing_overdue, shell);
  webkit_web_view_evaluate_javascript(shell->view, kWindowClosingScript.c_str(), -1, nullptr,
                                      nullptr, nullptr, on_page_closing_done, shell);
}

// The window manager's close: the window goes once the page has answered.
gboolean on_delete_event(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  request_close(static_cast<Shell*>(data));
  return TRUE;
}

// A script or the automation session takes the view as closed once this returns, so the
// page's answer is awaited here, within the same bound.
void on_view_close(WebKitWebView* /*view*/, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  request_close(shell);
  while (shell->window != nullptr) g_main_context_iteration(nullptr, TRUE);
}

// Ctrl+C or a polite kill ends the program the same way as closing its window, so the page
// still writes what it holds and the interface still hears "PAUSE" before the port is released.
gboolean on_terminate_signal(gpointer data) {
  request_close(static_cast<Shell*>(data));
  return G_SOURCE_CONTINUE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

Result<int> run_desktop(BridgeCalls& calls, EventQueue& events,
                        const std::function<void()>& on_exit_requested,
                        const DesktopSettings& settings) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return Result<int>::failure("cannot open a display for the window");
  }
  g_set_prgname(kPackageName);
  g_set_application_name(kProductName);

  static Shell shell;
  shell.calls = &calls;
  shell.events = &events;
  shell.on_exit = &on_exit_requested;
  shell.content_policy = content_security_policy(settings.cloud.origin);

  const std::string data_dir = user_folder("XDG_DATA_HOME", ".local/share");
  const std::string cache_dir = user_folder("XDG_CACHE_HOME", ".cache");
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(context, kScheme, serve_app_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // The interface is written in British English. Without this the page's language follows the
  // process locale, and a "C" locale gives the tag "C", which the page's number formatting
  // (Intl) rejects.
  const gchar* const languages[] = {"en-GB", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);

  if (settings.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zelk", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::zelk", G_CALLBACK(on_script_call),
                   &shell);
  // The host object exists only in our own page.
  const std::string script = host_script(cloud_settings_json(settings.cloud));
  const char* const own_pages[] = {"app://localhost/*", nullptr};
  WebKitUserScript* host_user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
  webkit_user_content_manager_add_script(content, host_user_script);
  webkit_user_script_unref(host_user_script);

  shell.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "is-controlled-by-automation", settings.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  guard_web_view(shell.view);
  WebKitSettings* view_settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(view_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(view_settings, FALSE);
  // Accelerated compositing costs the web process five times the CPU of plain painting on a
  // software GL stack (86 % against 15 % of a core with live data at the link's full rate);
  // a dashboard of small cards over a near-flat background gains nothing from it.
  webkit_settings_set_hardware_acceleration_policy(view_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(shell.window), kWindowWidth, kWindowHeight);
  GdkGeometry minimum{};
  minimum.min_width = kWindowMinWidth;
  minimum.min_height = kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(shell.window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_widget_set_name(shell.window, kWindowLabel);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
  g_unix_signal_add(SIGTERM, on_terminate_signal, &shell);
  g_unix_signal_add(SIGINT, on_terminate_signal, &shell);

  events.set_waker([](std::chrono::milliseconds delay) {
    if (delay.count() == 0) {
      g_idle_add_full(G_PRIORITY_DEFAULT, deliver_events, &shell, nullptr);
    } else {
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), deliver_events,
                         &shell, nullptr);
    }
  });

  webkit_web_view_load_uri(shell.view, kStartUri);
  gtk_widget_show_all(shell.window);
  gtk_main();

  events.set_waker(nullptr);
  // Calls still running when the window went away have nobody left to answer.
  for (auto& [ticket, call] : shell.waiting) release(call);
  shell.waiting.clear();
  return 0;
}

}  // namespace zelk::shell
