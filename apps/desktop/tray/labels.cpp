/*
 * Reads TrayLabels from JSON, either as an object by member name or as an array by position. Both
 * forms go through `kMembers`, which ties each name to a text or map member, and through `set`,
 * which checks the value against that kind. Members that are absent keep their defaults, unknown
 * object keys are ignored, and the first value of a wrong kind ends the reading.
 */
#include "desktop/tray/labels.h"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

namespace drive::tray {
namespace {

using Text = std::string TrayLabels::*;
using Map = std::map<std::string, std::string> TrayLabels::*;

// `name` is the key in the object form; the alternative held by `field` decides whether a string
// or a map is expected.
struct Member {
  const char* name;
  std::variant<Text, Map> field;
};

// The array form's order.
const std::array<Member, 26> kMembers = {{
    {"tooltip", &TrayLabels::tooltip},
    {"stats", &TrayLabels::stats},
    {"synced", &TrayLabels::synced},
    {"syncing", &TrayLabels::syncing},
    {"starting", &TrayLabels::starting},
    {"paused", &TrayLabels::paused},
    {"offline", &TrayLabels::offline},
    {"error", &TrayLabels::error},
    {"readOnly", &TrayLabels::read_only},
    {"signedOut", &TrayLabels::signed_out},
    {"updateRequired", &TrayLabels::update_required},
    {"folder", &TrayLabels::folder},
    {"notSynced", &TrayLabels::not_synced},
    {"removing", &TrayLabels::removing},
    {"choose", &TrayLabels::choose},
    {"pause", &TrayLabels::pause},
    {"resume", &TrayLabels::resume},
    {"openFolder", &TrayLabels::open_folder},
    {"openApp", &TrayLabels::open_app},
    {"conflicts", &TrayLabels::conflicts},
    {"refused", &TrayLabels::refused},
    {"checkUpdates", &TrayLabels::check_updates},
    {"restartToUpdate", &TrayLabels::restart_to_update},
    {"quit", &TrayLabels::quit},
    {"overlay", &TrayLabels::overlay},
    {"notifications", &TrayLabels::notifications},
}};

void set(TrayLabels& labels, const Member& member, const json::Json& value) {
  if (const Text* text = std::get_if<Text>(&member.field)) {
    if (!value.is_string()) json::wrong_type(value, "a string");
    labels.*(*text) = value.get<std::string>();
    return;
  }
  if (!value.is_object()) json::wrong_type(value, "a map");
  // Filled aside and moved in at the end, so a bad entry does not leave the member half filled.
  std::map<std::string, std::string> map;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it.value().is_string()) json::wrong_type(it.value(), "a string");
    map[it.key()] = it.value().get<std::string>();
  }
  labels.*std::get<Map>(member.field) = std::move(map);
}

}  // namespace

TrayLabels drive_read(const json::Json& value, std::type_identity<TrayLabels>) {
  TrayLabels labels;
  if (value.is_array()) {
    // 26 elements still pass; 27 fail with "expected fewer than 27".
    if (value.size() > kMembers.size()) {
      json::fail("invalid length " + std::to_string(value.size()) + ", expected fewer than " +
                 std::to_string(kMembers.size() + 1) + " elements in TrayLabels");
    }
    // A shorter array fills only the leading members. Position is all that counts here, so a
    // member inserted in the middle of the table shifts the meaning of those after it.
    for (std::size_t i = 0; i < value.size(); ++i) set(labels, kMembers[i], value[i]);
    return labels;
  }
  if (!value.is_object()) json::wrong_type(value, "the record TrayLabels");
  // The order decides which error is reported when several members are wrong, so it must not
  // depend on the table's order.
  std::vector<const Member*> sorted;
  for (const auto& m : kMembers) sorted.push_back(&m);
  // Compared as string views, since comparing the bare pointers would order them by address.
  std::sort(sorted.begin(), sorted.end(),
            [](const Member* a, const Member* b) { return std::string_view(a->name) < std::string_view(b->name); });
  for (const Member* m : sorted) {
    auto it = value.find(m->name);
    if (it != value.end()) set(labels, *m, *it);
  }
  return labels;
}

}  // namespace drive::tray
