// A downloaded update package: a file of its own ("download-XXXXXX") in the
// update folder, removed when its owner drops it, so that a package never
// has to fit in memory. Its bytes are read through a read-only mapping,
// for the signature check and the installation.
//
// One owner at a time (movable). Failures are Error::Io with the system's
// reason.
#pragma once

#include <filesystem>
#include <string_view>

#include "drive/core/result.h"

namespace drive::update {

class PackageFile {
 public:
  // A new empty file in `folder` (created when missing), open for writing.
  static Result<PackageFile> create(const std::filesystem::path& folder);
  // Removes what earlier runs left in `folder`; failures are dropped.
  static void clear_folder(const std::filesystem::path& folder);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  ~PackageFile();

  const std::filesystem::path& path() const { return path_; }
  // The descriptor the download writes to; -1 once closed.
  int fd() const { return fd_; }
  // Ends writing; the failure of the close.
  Status close();

 private:
  PackageFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void drop();
  std::filesystem::path path_;
  int fd_ = -1;
};

// The whole content of a file, mapped read-only while this lives.
class MappedFile {
 public:
  static Result<MappedFile> open(const std::filesystem::path& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace drive::update
