/*
 * Builds the hidden main window with its web view, runs the GTK loop and carries work from other
 * threads onto it. `run` sets up the web context, the view, the window and the signal handlers in
 * that order, queues `setup` and enters the loop for good. Window changes, events for the page and
 * exit requests go through `post`, so the GTK objects are touched on the main thread. The process
 * leaves through `exit_now`, without unwinding.
 */
#include "desktop/shell/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "desktop/context/link_click_script.h"
#include "drive/core/owner_only.h"
#include "drive/core/thread_name.h"
#include "shell/bridge_script.h"
#include "shell/downloads.h"
#include "shell/navigation_hooks.h"
#include "desktop/shell/panic.h"
#include "shell/schemes.h"

namespace drive::shell {

// Both pointers are null before `run` and again once the window is destroyed, so a task that uses
// them checks first.
struct Shell::Gtk {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

Shell::Shell(const context::AppContext& context, bool automation)
    : context_(context), automation_(automation), channel_(context_), gtk_(std::make_unique<Gtk>()) {}

Shell::~Shell() = default;

void Shell::set_command_handler(CommandHandler handler) { channel_.set_handler(std::move(handler)); }
void Shell::set_close_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }
void Shell::set_exit_handler(std::function<bool(int)> handler) { exit_handler_ = std::move(handler); }
void Shell::set_loaded_handler(std::function<void()> handler) { loaded_handler_ = std::move(handler); }

// On the main thread inside the loop the task runs at once, before `post` returns; from another
// thread it is queued. The box is freed by the destroy notify after the one run. A task that
// throws ends the process, through `run_on_main_guarded`.
void Shell::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        run_on_main_guarded(*f);
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The payload is turned into text on the calling thread, so a failure there reaches the caller. An
// ok means only that the event was handed to `post`, not that the page received it.
Status Shell::emit(const std::string& event, const json::Json& payload) {
  auto text = json::dump(payload);
  if (!text) return text.error();
  post([this, event, t = std::move(text).value()] { deliver(event, t); });
  return ok();
}

void Shell::deliver(const std::string& event, const std::string& payload_text) {
  if (gtk_->view == nullptr) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", event.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload_text.c_str());
  // The name and payload travel as arguments of the function, not as part of its source, so they
  // need no escaping. The -1 says the source ends at its null byte, and the null callback means
  // that no result is awaited.
  webkit_web_view_call_async_javascript_function(gtk_->view, kDeliverFunction, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

bool Shell::has_window(const std::string& label) const { return label == context_.window.label && window_created_; }

void Shell::show_main() {
  post([this] {
    if (gtk_->window == nullptr) return;
    GtkWindow* w = GTK_WINDOW(gtk_->window);
    gtk_window_deiconify(w);
    gtk_widget_show_all(gtk_->window);
    gtk_window_present(w);
    visible_ = true;
  });
}

void Shell::hide_main() {
  post([this] {
    if (gtk_->window == nullptr) return;
    gtk_widget_hide(gtk_->window);
    visible_ = false;
  });
}

// The thread is detached: nobody can join it, and whatever `body` captures must live as long as it
// runs. An exception from `body` is reported and ends only that thread. A thread that cannot be
// created comes back as an io error.
Status Shell::spawn_named(const std::string& name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      name_this_thread(name);
      run_guarded(body);
    }).detach();
    return ok();
  } catch (const std::system_error& e) {
    return Error::io(e.code().value(), e.what());
  }
}

void Shell::request_exit(int code) {
  post([this, code] {
    // An exit handler that returns false holds the exit back; without a handler the program ends
    // at once.
    if (!exit_handler_ || exit_handler_(code)) exit_now(code);
  });
}

void Shell::exit_now(int code) {
  // `_exit` runs no static destructors or exit handlers, which could otherwise pull state from
  // under threads still running. It does not flush stdio either, hence this line.
  std::fflush(nullptr);
  _exit(code);
}

namespace {

void allow_automation(WebKitWebContext* web, Shell* shell) {
  webkit_web_context_set_automation_allowed(web, TRUE);
  g_signal_connect(web, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     auto* sh = static_cast<Shell*>(data);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, sh->context().identity.product_name.c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                        // The driver is given the window's existing view, shown
                                        // first, instead of a new one.
                                        return static_cast<Shell*>(d)->automation_view();
                                      }),
                                      sh);
                     // The program ends with its WebDriver session: the web
                     // context lets go of the session when the driver
                     // disconnects, and a window that only hides on close
                     // would otherwise keep the program running.
                     g_object_weak_ref(G_OBJECT(session),
                                       +[](gpointer d, GObject*) {
                                         // The weak notify runs while the session is being
                                         // disposed of, so the exit is put off to the next idle
                                         // turn of the loop.
                                         g_idle_add(
                                             +[](gpointer s) -> gboolean {
                                               static_cast<Shell*>(s)->request_exit(0);
                                               return G_SOURCE_REMOVE;
                                             },
                                             d);
                                       },
                                       sh);
                   }),
                   shell);
}

// The top-frame, asset-origin, document-start scripts: the bridge, then
// the link-click script.
WebKitUserContentManager* page_scripts(const std::string& origin) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = origin + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  const std::string links(context::link_click_script());
  for (const char* source : {kBridgeScript, links.c_str()}) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  return content;
}

// The web context keeps the page's storage under the user's data
// directory joined with the identifier, and its cache, which holds the
// service's answers, in a cache folder for the user alone (WebKit would
// make it 0755); failing that, WebKit makes it as it does.
WebKitWebContext* web_context(const context::AppContext& ctx) {
  const std::string base = ctx.web_storage_dir(g_get_user_data_dir()).string();
  const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / ctx.identity.identifier).string();
  (void)make_owner_only_dirs(cache);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  // The web context holds its own reference to the data manager.
  g_object_unref(data);
  return web;
}

void set_icon(GtkWindow* window, const context::AppContext& ctx) {
  if (ctx.icon == nullptr) return;
  // The pixbuf does not copy the pixels and has no function to free them, so `ctx.icon` must
  // outlive the window's use of it. Pixels are RGBA at 8 bits a channel: a row of 32 pixels would
  // take 32 * 4 = 128 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(ctx.icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, context::kIconSize,
                                             context::kIconSize, context::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

WebKitWebView* Shell::automation_view() {
  show_main();
  return gtk_->view;
}

// Called once, on the main thread; it does not return. Handlers that must see the first load or
// the first close have to be set before it.
void Shell::run(std::function<void()> setup) {
  WebKitWebContext* web = web_context(context_);
  // The schemes must be known to the context before the load below asks for a page on one of them.
  register_schemes(web, *this, channel_);
  connect_downloads(web);
  if (automation_) allow_automation(web, this);

  // The window "main", hidden.
  const context::WindowRecord& record = context_.window;
  WebKitUserContentManager* content = page_scripts(origin());
  // These three properties can be given only at construction, so the view is made with
  // `g_object_new`.
  gtk_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(gtk_->view);
  webkit_settings_set_enable_developer_extras(settings, record.developer_extras ? TRUE : FALSE);
  connect_navigation_hooks(gtk_->view, context_);
  g_signal_connect(gtk_->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     // Comes at the end of each main-frame load, a reload or a failed load
                     // included, so the handler can run more than once.
                     if (event == WEBKIT_LOAD_FINISHED && shell->loaded_handler_) shell->loaded_handler_();
                   }),
                   this);

  gtk_->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(gtk_->window);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, record.width, record.height);
  gtk_window_set_resizable(window, record.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, record.decorations ? TRUE : FALSE);
  set_icon(window, context_);
  GdkGeometry hints{};
  hints.min_width = record.min_width;
  hints.min_height = record.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(gtk_->window), GTK_WIDGET(gtk_->view));
  g_signal_connect(gtk_->window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     // FALSE lets GTK go on to destroy the window, which leads to the handler
                     // below; TRUE stops the close, and the window is only hidden. Without a close
                     // handler it is hidden.
                     if (shell->close_handler_ && shell->close_handler_()) return FALSE;
                     gtk_widget_hide(w);
                     shell->visible_ = false;
                     return TRUE;
                   }),
                   this);
  g_signal_connect(gtk_->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     // Tasks posted earlier may still run after this; the null pointers make
                     // `deliver`, `show_main` and `hide_main` do nothing.
                     shell->gtk_->window = nullptr;
                     shell->gtk_->view = nullptr;
                     shell->window_created_ = false;
                     shell->visible_ = false;
                   }),
                   this);
  window_created_ = true;
  webkit_web_view_load_uri(gtk_->view, (origin() + "/" + record.url).c_str());

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // GLib calls this from the main loop, not in signal context, so ordinary code may run here.
    // The source stays installed: if the exit handler holds back the first signal, a second one
    // asks again.
    g_unix_signal_add(
        sig,
        [](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  auto* boxed = new std::function<void()>(std::move(setup));
  // Runs once the loop has started, ahead of tasks waiting at the default priority that `post`
  // uses. An exception from `setup` ends the process with status 101.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        run_on_main_guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
  exit_now(0);
}

}  // namespace drive::shell
