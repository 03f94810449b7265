#include "shell/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "shell/bridge_script.h"
#include "shell/panic.h"

namespace drive::shell {

struct Shell::Gtk {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

namespace {

constexpr const char* kCommandScheme = "ipc";

void add_cors(SoupMessageHeaders* headers, const std::string& origin) {
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& mime, const std::string& body,
            const std::string& origin, const std::string& csp = {}) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  add_cors(headers, origin);
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  if (status == 204) {
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

std::string decoded_name(const char* path) {
  std::string p = path != nullptr ? path : "";
  if (!p.empty() && p[0] == '/') p.erase(0, 1);
  gchar* unescaped = g_uri_unescape_string(p.c_str(), nullptr);
  std::string name = unescaped != nullptr ? unescaped : p;
  g_free(unescaped);
  return name;
}

struct Scheme {
  Shell* shell;
  Channel* channel;
  AssetLookup* assets;
};

}  // namespace

Shell::Shell(ShellConfig config, AssetLookup assets)
    : config_(std::move(config)),
      assets_(std::move(assets)),
      channel_(asset_origin(config_), config_.version),
      gtk_(std::make_unique<Gtk>()) {}

Shell::~Shell() = default;

void Shell::set_command_handler(CommandHandler handler) { channel_.set_handler(std::move(handler)); }
void Shell::set_close_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }
void Shell::set_exit_handler(std::function<bool(int)> handler) { exit_handler_ = std::move(handler); }
void Shell::set_loaded_handler(std::function<void()> handler) { loaded_handler_ = std::move(handler); }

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
  webkit_web_view_call_async_javascript_function(gtk_->view, kDeliverFunction, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

bool Shell::has_window(const std::string& label) const { return label == config_.window.label && window_created_; }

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

Status Shell::spawn_named(const std::string& name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      run_guarded(body);
    }).detach();
    return ok();
  } catch (const std::system_error& e) {
    return Error::io(e.code().value(), e.what());
  }
}

void Shell::request_exit(int code) {
  post([this, code] {
    if (!exit_handler_ || exit_handler_(code)) exit_now(code);
  });
}

void Shell::exit_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void Shell::run(std::function<void()> setup) {
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {config_.asset_scheme.c_str(), kCommandScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  auto* scheme = new Scheme{this, &channel_, &assets_};
  const std::string origin = asset_origin(config_);
  webkit_web_context_register_uri_scheme(
      context, config_.asset_scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* s = static_cast<Scheme*>(data);
        std::string path = decoded_name(webkit_uri_scheme_request_get_path(request));
        if (path.empty()) path = "index.html";
        std::optional<Asset> asset = (*s->assets) ? (*s->assets)(path) : std::nullopt;
        if (!asset) return finish(request, 404, "text/plain", "not found", s->shell->origin());
        finish(request, 200, asset->mime, asset->bytes, s->shell->origin(), asset->csp);
      },
      scheme, nullptr);
  webkit_web_context_register_uri_scheme(
      context, kCommandScheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* s = static_cast<Scheme*>(data);
        const std::string allowed = s->shell->origin();
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        if (g_strcmp0(method, "OPTIONS") == 0) return finish(request, 204, "", "", allowed);
        Call call;
        call.name = decoded_name(webkit_uri_scheme_request_get_path(request));
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* from = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
        if (from != nullptr) call.origin = from;
        call.body = read_body(request);
        g_object_ref(request);
        Shell* shell = s->shell;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        s->channel->serve(call, [shell, request, allowed, answered](Reply reply) {
          if (answered->exchange(true)) return;
          shell->post([request, allowed, reply = std::move(reply)] {
            WireReply wire = to_wire(reply);
            finish(request, wire.status, wire.mime, wire.body, allowed);
            g_object_unref(request);
          });
        });
      },
      scheme, nullptr);
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* shell = static_cast<Shell*>(data);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, shell->config().product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* sh = static_cast<Shell*>(d);
                                          sh->show_main();
                                          return sh->gtk_->view;
                                        }),
                                        shell);
                     }),
                     this);
  }

  // The window "main", hidden.
  const WindowRecord& record = config_.window;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = origin + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* bridge =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  gtk_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", config_.automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  g_signal_connect(gtk_->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     const std::string prefix = shell->origin() + "/";
                     // The top frame stays on the asset origin; frames may load what the policy allows.
                     if (webkit_navigation_action_get_frame_name(action) == nullptr && uri != nullptr &&
                         std::string(uri).rfind(prefix, 0) != 0 && std::string(uri) != "about:blank") {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(gtk_->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(gtk_->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     if (event == WEBKIT_LOAD_FINISHED && shell->loaded_handler_) shell->loaded_handler_();
                   }),
                   this);

  gtk_->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(gtk_->window);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, record.width, record.height);
  GdkGeometry hints{};
  hints.min_width = record.min_width;
  hints.min_height = record.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(gtk_->window), GTK_WIDGET(gtk_->view));
  g_signal_connect(gtk_->window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->close_handler_ && shell->close_handler_()) return FALSE;
                     gtk_widget_hide(w);
                     shell->visible_ = false;
                     return TRUE;
                   }),
                   this);
  g_signal_connect(gtk_->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     shell->gtk_->window = nullptr;
                     shell->gtk_->view = nullptr;
                     shell->window_created_ = false;
                     shell->visible_ = false;
                   }),
                   this);
  window_created_ = true;
  webkit_web_view_load_uri(gtk_->view, (origin + "/" + record.url).c_str());

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  auto* boxed = new std::function<void()>(std::move(setup));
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
