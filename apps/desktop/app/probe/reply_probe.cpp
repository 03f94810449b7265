// The page's view of command answers: the program's own shell on a private
// Xvfb and session bus (the desktop test launcher), serving the probe page
// (reply-page/). The page asks for values of several sizes at once, from
// a few bytes to a mebibyte, and this program answers them in the reverse
// order, so each answer must find its own call. The page sends back what
// it received; exits 0 when every value is the one answered and the long
// rejection arrived unchanged, 1 otherwise.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop/context/app_context.h"
#include "reply_probe_assets.h"
#include "desktop/shell/shell.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/program_fixture.h"

namespace {

using namespace drive;

constexpr std::size_t kValues = 5;  // the page's sizes

app::testing::XServer xserver;

[[noreturn]] void leave(int code) {
  xserver.stop();
  shell::Shell::exit_now(code);
}

// About `size` bytes of JSON, with what a transport could get wrong:
// escapes, a NUL, a line separator, right-to-left text, a character
// outside the basic plane, a closing script tag, numbers and null.
json::Json value_of(std::size_t size) {
  const std::string text = std::string("quote \" backslash \\ nul ") + '\0' +
                           " tab \t sep \xE2\x80\xA8 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x98\x80 </script>";
  json::Json items = json::Json::array();
  for (std::size_t i = 0; i * 120 < size; ++i) {
    items.push_back({{"i", i}, {"text", text}, {"quarter", static_cast<double>(i) / 4}, {"even", i % 2 == 0},
                     {"none", nullptr}});
  }
  return {{"size", size}, {"items", std::move(items)}};
}

const std::string kRejection(20000, 'r');

void judge(const json::Json& args) {
  if (!args.contains("sizes") || !args.contains("values") || args["values"].size() != kValues) {
    std::fprintf(stderr, "reply_probe: the page reported %.300s\n", args.dump().c_str());
    leave(1);
  }
  int wrong = 0;
  for (std::size_t k = 0; k < kValues; ++k) {
    const auto size = args["sizes"][k].get<std::size_t>();
    if (args["values"][k] != value_of(size)) {
      std::fprintf(stderr, "reply_probe: the value of size %zu arrived as %.300s\n", size,
                   args["values"][k].dump().c_str());
      ++wrong;
    }
  }
  if (args["rejection"] != kRejection) {
    std::fprintf(stderr, "reply_probe: the rejection arrived as %.300s\n", args["rejection"].dump().c_str());
    ++wrong;
  }
  if (wrong == 0) std::printf("reply_probe: %zu values and the rejection arrived unchanged\n", kValues);
  leave(wrong == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!app::testing::under_test_launcher(BUS_RUN)) return 1;
  if (!xserver.start()) {
    std::fprintf(stderr, "reply_probe: Xvfb did not start\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "reply_probe: cannot open the display\n");
    leave(1);
  }
  static const context::AppContext context = context::build_context(context::reply_probe_assets());
  static shell::Shell window_shell(context, false);
  // Held until every value was asked for, then answered last first.
  static std::vector<std::pair<std::size_t, shell::Respond>> asked;
  window_shell.set_command_handler([](const std::string& name, const json::Json& args, shell::Respond respond) {
    if (name == "probe_value") {
      asked.emplace_back(args.at("size").get<std::size_t>(), std::move(respond));
      if (asked.size() == kValues) {
        for (auto at = asked.rbegin(); at != asked.rend(); ++at) at->second(desktop::Reply::resolve(value_of(at->first)));
      }
      return true;
    }
    if (name == "probe_fail") {
      respond(desktop::Reply::reject(kRejection));
      return true;
    }
    if (name == "probe_report") {
      judge(args);
      return true;
    }
    return false;
  });
  window_shell.run([] { window_shell.show_main(); });
}
