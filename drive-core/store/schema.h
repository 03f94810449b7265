// The state database's schema: the connection settings applied on every open
// and the eight migration scripts counted by user_version. The tables and why
// each exists are described at the top of schema.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "drive/core/result.h"
#include "drive/store/storage.h"

namespace drive::store::schema {

inline constexpr std::int64_t kVersion = 8;

// Script n (1-based) at index n-1.
extern const std::array<std::string_view, 8> kMigrations;

// journal_mode WAL, synchronous NORMAL, foreign_keys ON, 5 s busy time-out.
Status apply_settings(storage::Connection& db);
// Brings a database at version 0..7 to 8, one committed step at a time; a
// database at any other version is left alone. A failing step is rolled
// back and its error returned; earlier steps stay.
Status migrate(storage::Connection& db);

Result<std::int64_t> user_version(storage::Connection& db);

}  // namespace drive::store::schema
