// Readers of byte streams, and `Paced`, the reader that moves another
// reader's bytes through the shared `Bandwidth` limiter: it asks for a grant
// before each read, reads at most that much, and meters what it read.
//
// A reader is used by one thread at a time; the limiter behind a `Paced` is
// shared by all.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "drive/core/result.h"
#include "drive/http/bandwidth.h"

namespace drive {

class Reader {
 public:
  virtual ~Reader() = default;
  // Fills the front of `buffer`; 0 only at the end of the data (or for an
  // empty buffer).
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
  // Starts the data again from its first byte, so that a request can be sent
  // once more; false (the default) when the data cannot be read again.
  virtual bool rewind() { return false; }
};

// Bytes held elsewhere, read from a position; never fails.
class SpanReader final : public Reader {
 public:
  explicit SpanReader(std::string_view bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::span<char> buffer) override;
  bool rewind() override {
    position_ = 0;
    return true;
  }
  std::size_t remaining() const { return bytes_.size() - position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class Paced final : public Reader {
 public:
  Paced(Reader& inner, std::string name, std::shared_ptr<Bandwidth> bandwidth, Direction direction)
      : inner_(inner), name_(std::move(name)), bandwidth_(std::move(bandwidth)), direction_(direction) {}

  // An empty buffer gives 0 without asking the limiter. The limiter's refusal
  // ("sync paused") and the inner reader's failure are returned as they are;
  // a grant is charged in full even when fewer bytes are read.
  Result<std::size_t> read(std::span<char> buffer) override;
  // As the inner reader can; bytes read again are metered again.
  bool rewind() override { return inner_.rewind(); }

 private:
  Reader& inner_;
  std::string name_;
  std::shared_ptr<Bandwidth> bandwidth_;
  Direction direction_;
};

}  // namespace drive
