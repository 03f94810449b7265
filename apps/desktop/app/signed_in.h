// Test support: a data folder signed in to the contract service as its
// standard account, the way the vault's fallback file and "Finish setup"
// leave it. Tests and benchmarks only.
#pragma once

#include <filesystem>
#include <string>

#include "desktop/testing/scratch.h"
#include "drive/core/json.h"
#include "fake_service/controls.h"

namespace drive::app::testing {

// The seeded sign-in as the vault's fallback session.json in `data`.
inline void write_session(const std::filesystem::path& data, const std::string& server,
                          const fake::SeededAccount& seeded) {
  std::filesystem::create_directories(data);
  desktop::testing::write_text(data / "session.json", json::Json{{"server", server},
                                                                 {"refreshToken", seeded.tokens.refresh_token},
                                                                 {"userId", seeded.account.to_string()},
                                                                 {"deviceId", seeded.device.to_string()}}
                                                          .dump());
}

// Sync set up for the account, as "Finish setup" leaves sync.json.
inline void write_set_up(const std::filesystem::path& data, const std::string& server,
                         const fake::SeededAccount& seeded) {
  std::filesystem::create_directories(data);
  desktop::testing::write_text(
      data / "sync.json",
      json::Json{{"setUp", {{{"server", server}, {"account", seeded.account.to_string()}}}}}.dump());
}

}  // namespace drive::app::testing
