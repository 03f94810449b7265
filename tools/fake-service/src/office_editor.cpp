/*
 * Serves an office editor page over HTTP that shows the request it was opened with and exchanges
 * window messages with the page that embeds it. The same handler answers GET and POST, so the page
 * tells how it was reached. The server runs on its own thread from a successful start until the
 * object is destroyed.
 */
#include "fake_service/office_editor.h"

#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>

#include "listen.h"

namespace drive::fake {

namespace {

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c".
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string page(const httplib::Request& req) {
  std::string fields;
  for (const auto& [k, v] : req.params) fields += escaped(k) + "=" + escaped(v) + "\n";
  // The script stands after the elements it looks up, and it reports Frame_Ready only once its
  // message listener is in place, so an answer to that report is shown in "received".
  // Document_Loaded and UI_Close wait for a click.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Office editor</title></head><body>"
         "<p>Office editor (" + escaped(req.method) + ")</p><pre id=\"form\">" + fields +
         "</pre><pre id=\"received\"></pre>"
         "<button id=\"loaded\">Loaded</button><button id=\"close\">Close</button><script>"
         "const received=[];"
         "const say=(id,values)=>parent.postMessage(JSON.stringify({MessageId:id,SendTime:Date.now(),Values:values}),'*');"
         "addEventListener('message',e=>{received.push({origin:e.origin,data:e.data});"
         "document.getElementById('received').textContent=JSON.stringify(received);});"
         "document.getElementById('loaded').onclick=()=>say('App_LoadingStatus',{Status:'Document_Loaded'});"
         "document.getElementById('close').onclick=()=>say('UI_Close',{});"
         "say('App_LoadingStatus',{Status:'Frame_Ready'});"
         "</script></body></html>";
}

}  // namespace

struct OfficeEditor::Impl {
  httplib::Server server;
  std::thread listener;
};

Result<std::unique_ptr<OfficeEditor>> OfficeEditor::start(std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  auto serve = [](const httplib::Request& req, httplib::Response& res) { res.set_content(page(req), "text/html"); };
  // Both routes are registered before listening begins, so the first request already finds them.
  impl->server.Get("/editor", serve);
  impl->server.Post("/editor", serve);
  auto bound = listen_on(impl->server, port, impl->listener);
  if (!bound) return Error::io(0, "cannot serve the office editor: " + bound.error().to_string());
  return std::unique_ptr<OfficeEditor>(new OfficeEditor(std::move(impl)));
}

OfficeEditor::OfficeEditor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Stopping comes first because it ends the listening that join waits for. Destroying a thread that
// is still joinable would terminate the program.
OfficeEditor::~OfficeEditor() {
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace drive::fake
