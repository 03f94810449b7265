/*
 * Answers the web view's requests on the asset scheme and on "ipc". Assets are looked up and
 * finished within the callback. A command is packed into a `Call` and given to the channel, whose
 * reply may come later and from another thread, so it is posted back to the main thread before
 * WebKit is touched. Both paths end in `finish`.
 */
#include "shell/schemes.h"

#include <memory>

#include "desktop/shell/shell.h"

namespace drive::shell {

namespace {

constexpr const char* kCommandScheme = "ipc";

using Headers = std::vector<std::pair<std::string, std::string>>;

void finish(WebKitURISchemeRequest* request, int status, const void* data, std::size_t size, const Headers& headers) {
  // `g_bytes_new` copies, so the caller's buffer may go as soon as this returns.
  GBytes* bytes = g_bytes_new(data, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // WebKit keeps the content type apart from the header list, so it is set in both.
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(soup, name.c_str(), value.c_str());
  }
  // The response takes over `soup`, which is why it is not freed below.
  webkit_uri_scheme_response_set_http_headers(response, soup);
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
    // 0 is the end of the stream and -1 a read error; either ends the loop with the bytes read so
    // far.
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

std::string decoded_name(const char* path) {
  std::string p = path != nullptr ? path : "";
  if (!p.empty() && p[0] == '/') p.erase(0, 1);
  // Gives null for a malformed escape, and the raw text is then used: "/a%20b" becomes "a b", but
  // "/a%zz" stays "a%zz".
  gchar* unescaped = g_uri_unescape_string(p.c_str(), nullptr);
  std::string name = unescaped != nullptr ? unescaped : p;
  g_free(unescaped);
  return name;
}

struct Schemes {
  Shell* shell;
  Channel* channel;
};

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* s = static_cast<Schemes*>(data);
  const context::Served served = s->shell->context().serve(webkit_uri_scheme_request_get_path(request));
  finish(request, served.status, served.body.data(), served.body.size(), served.headers);
}

void serve_command(WebKitURISchemeRequest* request, gpointer data) {
  const auto* s = static_cast<Schemes*>(data);
  const std::string allowed = s->shell->origin();
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // The preflight carries no command, so it is answered before a `Call` is built.
  if (g_strcmp0(method, "OPTIONS") == 0) {
    return finish(request, 204, "", 0,
                  {{"Access-Control-Allow-Origin", allowed},
                   {"Access-Control-Allow-Methods", "POST"},
                   {"Access-Control-Allow-Headers", "Content-Type"}});
  }
  Call call;
  call.name = decoded_name(webkit_uri_scheme_request_get_path(request));
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* from = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (from != nullptr) call.origin = from;
  call.body = read_body(request);
  // The reply can outlive this callback, so the request is held until the posted task has finished
  // it and drops this reference.
  g_object_ref(request);
  Shell* shell = s->shell;
  auto answered = std::make_shared<std::atomic<bool>>(false);
  s->channel->serve(call, [shell, request, allowed, answered](Reply reply) {
    // `exchange` gives the earlier value: the first reply sees false and goes on, a later one sees
    // true and is dropped. A second pass would finish the request twice and release a reference it
    // does not hold. The flag is shared because the callback may be copied.
    if (answered->exchange(true)) return;
    shell->post([request, allowed, reply = std::move(reply)] {
      WireReply wire = to_wire(reply);
      finish(request, wire.status, wire.body.data(), wire.body.size(),
             {{"Content-Type", wire.mime}, {"Access-Control-Allow-Origin", allowed}});
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_schemes(WebKitWebContext* web, Shell& shell, Channel& channel) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  const std::string& asset_scheme = shell.context().asset_scheme;
  for (const char* scheme : {asset_scheme.c_str(), kCommandScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  auto* data = new Schemes{&shell, &channel};  // lives as long as the web context
  webkit_web_context_register_uri_scheme(web, asset_scheme.c_str(), serve_asset, data, nullptr);
  webkit_web_context_register_uri_scheme(web, kCommandScheme, serve_command, data, nullptr);
}

}  // namespace drive::shell
