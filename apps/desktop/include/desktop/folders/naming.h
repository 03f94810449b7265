// Drive folder names and the disk checks around them.
//
// The naming rule (folder_name, then sanitize, then the clean-up inside
// `drive_folder_name`) gives a name that is safe on every common file
// system, at most 120 characters and at most kMaxNameBytes bytes, so that a
// counter suffix " (9999)" still fits a 255-byte name. Plain functions, any
// thread; the disk checks never fail, they answer false.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace drive::folders {

inline constexpr std::size_t kMaxNameChars = 120;
inline constexpr std::size_t kMaxNameBytes = 248;
inline constexpr std::size_t kMaxComponentBytes = 255;

// "personal", the default drive kind.
std::string personal();
// The organization name, or "{org} – {drive}" for a team drive with a name.
std::string folder_name(const std::string& organization, const std::string& kind,
                        const std::optional<std::string>& drive_name);
// `"*/:<>?\|` and control characters become "-".
std::string sanitize(std::string_view text);
// The whole rule: sanitized, trimmed, reserved names and empty names
// replaced, cut to 120 characters and 248 bytes.
std::string drive_folder_name(const std::string& organization, const std::string& kind,
                              const std::optional<std::string>& drive_name);
// The longest prefix of `text` of at most `bytes` bytes that ends on a
// UTF-8 character boundary.
std::string cut_bytes(std::string_view text, std::size_t bytes);

// A directory that can be listed and holds no entry.
bool empty_dir(const std::filesystem::path& path);
// Removes a folder that holds only clutter files (".DS_Store", "Thumbs.db",
// ".localized", "desktop.ini"); true when the folder is gone afterwards.
bool clear_folder(const std::filesystem::path& path);
// `text` without Unicode white space at both ends.
std::string trim_white(std::string_view text);
// The path's last component as text (invalid UTF-8 replaced).
std::string last_component(const std::filesystem::path& path);

}  // namespace drive::folders
