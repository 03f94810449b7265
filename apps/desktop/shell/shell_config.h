// What the shell is built from: the least of the application context
// (identity, the window record, the deep-link schemes, the updater
// settings) and the asset lookup. Plain values, fixed before the shell
// starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/json.h"

namespace drive::shell {

struct WindowRecord {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Ulo Drive";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 560;
  bool visible = false;  // created hidden
};

struct ShellConfig {
  std::string product_name = "Ulo Drive";
  std::string version = "0.1.0";
  std::string identifier = "com.brackenvolts.drive";
  WindowRecord window;
  std::vector<std::string> deep_link_schemes{"ulo-drive"};
  json::Json updater;
  // The scheme the embedded assets are served on; the asset origin is
  // "{scheme}://localhost".
  std::string asset_scheme = "ulo-app";
  // The window's web view may be driven by WebDriver (off by default).
  bool automation = false;
};

struct Asset {
  std::string bytes;
  std::string mime;
  std::string csp;  // the Content-Security-Policy header, empty for none
};

// Finds the asset of a path ("index.html", "assets/app.js"); none: 404.
using AssetLookup = std::function<std::optional<Asset>(const std::string& path)>;

inline std::string asset_origin(const ShellConfig& config) { return config.asset_scheme + "://localhost"; }

}  // namespace drive::shell
