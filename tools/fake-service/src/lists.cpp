/*
 * Derives what the list screens show beside a node's own record: its search type, its drive, its
 * star and its archive flag. One path builds the record from a Node, the other rewrites records
 * that are already JSON and can drop archived ones. Stars are looked up per account, while the
 * archive flag is the same for every account.
 */
#include "lists.h"

#include <algorithm>
#include <cctype>

#include "drive_access.h"
#include "state.h"
#include "wire.h"

namespace drive::fake {

namespace {

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for UTF-8 bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Takes what follows the last dot, in lower case: "a.TAR.GZ" gives "gz". A name whose only dot is
// the first character, such as ".png", has no extension.
std::string extension(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : lower(name.substr(dot + 1));
}

}  // namespace

std::string search_type(const Drive& drive, const Node& node) {
  if (node.is_folder()) return "folder";
  std::string mime;
  if (node.revision) {
    auto r = drive.revisions.find(*node.revision);
    if (r != drive.revisions.end()) mime = lower(r->second.mime_type);
  }
  std::string ext = extension(node.name);
  auto has = [&ext](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&ext](const char* e) { return ext == e; });
  };
  // Media type and extension count equally within a test, and the first test that matches wins:
  // "clip.mp4" stored as text/plain is a video, because the text test comes last.
  if (mime == "application/pdf" || ext == "pdf") return "pdf";
  if (mime.rfind("image/", 0) == 0 || has({"png", "jpg", "jpeg", "gif", "heic", "heif", "webp", "svg"})) return "image";
  if (mime.rfind("video/", 0) == 0 || has({"mp4", "mov", "webm", "mkv"})) return "video";
  if (mime.rfind("audio/", 0) == 0 || has({"mp3", "wav", "ogg", "flac", "m4a"})) return "audio";
  if (has({"zip", "tar", "gz", "7z", "rar"})) return "archive";
  if (mime.rfind("text/", 0) == 0 || has({"txt", "md", "doc", "docx", "odt", "rtf", "xlsx", "pptx", "csv"}))
    return "document";
  return "other";
}

json::Json list_item(const State& state, const AccountId& account, const Drive& drive, const Node& node) {
  json::Json j = wire_node(api_node(drive, node));
  j["namespaceId"] = drive.id.to_string();
  auto mine = state.lists.favorites.find(account);
  j["favorite"] = mine != state.lists.favorites.end() && mine->second.count(node.id) != 0;
  j["archived"] = state.lists.archived.count(node.id) != 0;
  return j;
}

}  // namespace drive::fake

namespace drive::fake {

void decorate_listing(const State& state, const AccountId& account, const Drive& drive, json::Json& items,
                      bool drop_archived) {
  auto mine = state.lists.favorites.find(account);
  json::Json kept = json::Json::array();
  for (auto& item : items) {
    // A record whose id does not parse is kept, with both flags false.
    auto id = NodeId::from_str(item.value("id", ""));
    bool archived = id && state.lists.archived.count(*id) != 0;
    if (archived && drop_archived) continue;
    item["namespaceId"] = drive.id.to_string();
    item["favorite"] = id && mine != state.lists.favorites.end() && mine->second.count(*id) != 0;
    item["archived"] = archived;
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

void note_opened(State& state, const AccountId& account, const NamespaceId& drive, const NodeId& node) {
  auto& list = state.lists.opened[account];
  list.push_back(Opened{drive, node, state.now()});
  // Repeated openings are separate entries, so one file can take several of the 200 places.
  if (list.size() > 200) list.erase(list.begin());
}

}  // namespace drive::fake
