// The whole in-memory service: accounts, drives, uploads and the switches
// of the fault controls, behind one mutex. `changed` is signalled whenever a
// drive's change feed grows and when the service stops, which is what held
// long polls wait for. Every member is guarded by `mutex`.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "account_settings.h"
#include "accounts.h"
#include "drive/core/time.h"
#include "drives.h"
#include "fake_service/controls.h"
#include "file_screens.h"
#include "notifications.h"
#include "lists.h"
#include "node_details.h"
#include "org_model.h"
#include "page_model.h"
#include "platform_model.h"
#include "sharing.h"
#include "updates.h"
#include "uploads.h"

namespace drive::fake {

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;

  std::int64_t clock_offset_ms = 0;
  bool case_insensitive = false;
  std::int64_t long_poll_limit_ms = 60000;
  std::string base_url;
  // The block gateway's address: base_url unless it has a port of its own.
  std::string gateway_url;

  // Held endpoints and the requests waiting at them.
  std::array<bool, kEndpointCount> holds{};
  std::array<std::size_t, kEndpointCount> waiting{};
  std::vector<WipeConfirmation> wipe_confirmations;

  Accounts accounts;
  Drives drives;
  Uploads uploads;
  PageModel page;
  FilesModel files;
  ListsModel lists;
  NodeDetails details;
  Updates updates;
  NotificationsModel notifications;
  Sharing sharing;
  OrgModel org;
  PlatformModel platform;
  AccountSettings settings;

  // The service clock: the wall clock moved by advance_clock.
  std::int64_t now() const { return now_ms() + clock_offset_ms; }
};

}  // namespace drive::fake
