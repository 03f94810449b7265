// The application context: everything about the program that is fixed when
// it is built — identity, the one window "main", the asset origin and its
// content security policy, the service addresses, the deep-link schemes,
// the updater's public key, the package information, the window icon, the
// embedded assets and the capability table.
//
// Built once by `build_context` on the start-up thread, before the event
// loop; immutable afterwards, so any thread may read it. Building reads no
// file, no environment and no argument, and cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/context/asset_table.h"
#include "desktop/context/capability_table.h"
#include "desktop/context/policy.h"
#include "desktop/context/serve.h"
#include "desktop/context/window_icon.h"

namespace drive::context {

struct Identity {
  std::string product_name = "Ulo Drive";
  std::string version = "0.1.0";  // "plugin:app|version", the updater's comparisons
  std::string identifier = "com.brackenvolts.drive";
};

// The window's settings that mean something on GTK; sizes in logical pixels.
struct WindowRecord {
  std::string label = "main";
  std::string url = "index.html";  // a key of the embedded assets
  int width = 1200;
  int height = 800;
  int min_width = 800;  // smaller sizes are refused; there is no upper limit
  int min_height = 560;
  std::string title = "Ulo Drive";
  bool visible = false;        // created hidden; setup shows it unless `--hidden`
  bool resizable = true;
  bool decorations = true;
  bool page_takes_drops = true;     // dropped files go to the page's drop zones
  bool persistent_storage = true;   // web storage kept under the data directory
  bool zoom_hotkeys = false;
  bool developer_extras = false;    // on only in the test build
};

struct PackageInfo {
  std::string name = "Ulo Drive";
  std::string version = "0.1.0";
  std::string authors;
  std::string description;
  std::string source_name = "zivud-oriraru";
};

struct AppContext {
  Identity identity;
  WindowRecord window;
  PackageInfo package;
  // The origin the shell serves the embedded assets under: the policy's
  // "'self'" and the one local origin of command calls.
  std::string asset_scheme;
  std::string asset_origin;
  Addresses addresses;
  std::string policy;  // the configured text; served pages get `policy_header`
  std::vector<std::string> deep_link_schemes;
  // The base64 text of the minisign public-key file updates are verified
  // against; blank when the build sets none (updates are then disabled).
  std::string updater_pubkey;
  const std::array<std::uint8_t, kIconSize * kIconSize * 4>* icon = nullptr;
  const AssetTable* assets = nullptr;
  CapabilityTable capabilities;

  // The answer to a request for `path` on the asset origin.
  Served serve(std::string_view path) const;
  // The capability check of one command-channel call.
  Checked check(const Call& call) const;
  // Where the webview keeps its storage: the user's data directory joined
  // with the identifier.
  std::filesystem::path web_storage_dir(const std::filesystem::path& user_data_dir) const;
};

// The context over the embedded asset table the caller hands in (it must
// outlive the context).
AppContext build_context(const AssetTable& assets);

}  // namespace drive::context
