// TrayLabels: every display text the page sends for the tray, the
// file-manager overlays and the desktop notifications, as one record (the
// argument "labels" of "tray_set_labels"). The page owns the wording; a
// text with values is a template whose placeholders are keys in braces.
//
// Reading (json::get<TrayLabels>): an object sets the members it names
// exactly (letter case counts) and skips every other member whatever its
// value; an array sets the members in the order below and may be shorter,
// never longer than 26. Texts need JSON strings, the two maps JSON objects
// of strings; the first wrong kind (members taken in byte order of their
// names) fails the whole reading. A member nothing sets is empty.
// Plain value; any thread.
#pragma once

#include <map>
#include <string>

#include "drive/core/json.h"

namespace drive::tray {

struct TrayLabels {
  std::string tooltip;
  std::string stats;
  std::string synced;
  std::string syncing;
  std::string starting;
  std::string paused;
  std::string offline;
  std::string error;
  std::string read_only;
  std::string signed_out;
  std::string update_required;
  std::string folder;
  std::string not_synced;
  std::string removing;
  std::string choose;
  std::string pause;
  std::string resume;
  std::string open_folder;
  std::string open_app;
  std::string conflicts;
  std::string refused;
  std::string check_updates;
  std::string restart_to_update;
  std::string quit;
  std::map<std::string, std::string> overlay;
  std::map<std::string, std::string> notifications;

  friend bool operator==(const TrayLabels&, const TrayLabels&) = default;
};

TrayLabels drive_read(const json::Json& value, std::type_identity<TrayLabels>);

}  // namespace drive::tray
