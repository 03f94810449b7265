// Atomic replacement of one file: the new content is written to
// ".{name}.tmp-XXXXXX" beside the target, given the target's mode (0755
// when there is none), flushed to disk, renamed over the target, and the
// folder flushed too. Until `commit` nothing of the target changes; a
// replacement that is dropped uncommitted removes its temporary file.
//
// One owner thread. Failures are Error::Io with the system's reason.
#pragma once

#include <filesystem>
#include <string_view>

#include "drive/core/result.h"

namespace drive::update {

class Replacement {
 public:
  static Result<Replacement> begin(const std::filesystem::path& target);
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&&) = delete;
  ~Replacement();

  Status write(std::string_view bytes);
  Status commit();

 private:
  Replacement(std::filesystem::path target, std::filesystem::path temp, int fd);
  void abandon();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

}  // namespace drive::update
