// Downloads the page starts (a file saved from a link, an archive answered
// as an attachment) land in the user's download folder and nowhere else.
// The offered name comes from the service, so it is never used as a path:
// only its final component is kept, with NUL removed; "", "." and ".." are
// refused and the download cancelled. A name already taken gets the first
// free "{stem} {n}{ext}", reserved by creating the file exclusively, so two
// downloads of one name never write the same file.
//
// `download_name` and `reserve_download` are pure over the disk and any
// thread may call them; `connect_downloads` runs on the main thread before
// the web view loads.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive::shell {

// The name a download is saved under, or none when nothing usable is left.
std::optional<std::string> download_name(std::string_view offered);

// Creates `name` in `folder`, or the first free numbered name, empty and
// exclusively; returns its path. Disk failures are returned as they are.
Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder, std::string_view name);

// The user's download folder: XDG's, else "~/Downloads".
std::filesystem::path download_folder();

void connect_downloads(WebKitWebContext* web);

}  // namespace drive::shell
