// Reads only what the wipe needs of the sync manager's "sync.json": the
// member "bindings", an array of objects, and of each its texts "folder" and
// "copyFolder". Everything else in the file is ignored.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "drive/core/json.h"
#include "drive/wipe/local_wipe.h"
#include "path_names.h"

namespace drive::wipe {

std::vector<std::filesystem::path> bound_folders(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> out;
  std::ifstream in(data_dir / "sync.json", std::ios::binary);
  if (!in) return out;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return out;
  // Plain JSON, not the engine's strict record reading: the file belongs to
  // the sync manager, and a quirk elsewhere in it must not hide a binding.
  const json::Json parsed = json::Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return out;
  const auto bindings = parsed.find("bindings");
  if (bindings == parsed.end() || !bindings->is_array()) return out;

  std::vector<PathNames> seen;
  auto add = [&](const json::Json& binding, const char* key) {
    const auto member = binding.find(key);
    if (member == binding.end() || !member->is_string()) return;
    const std::string& folder = member->get_ref<const std::string&>();
    if (folder.empty()) return;
    PathNames names = path_names(folder);
    if (std::find(seen.begin(), seen.end(), names) != seen.end()) return;
    seen.push_back(std::move(names));
    out.emplace_back(folder);
  };
  for (const json::Json& binding : *bindings) {
    if (!binding.is_object()) continue;
    add(binding, "folder");
    add(binding, "copyFolder");
  }
  return out;
}

}  // namespace drive::wipe
