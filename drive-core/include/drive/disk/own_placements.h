// OwnPlacements: the items the engine itself is putting in place in one
// drive folder (a downloaded file renamed onto its path, a folder made), so
// that the folder's change watcher can tell the events of those placements
// from the user's changes.
//
// The executor notes a placement before its step (`expect`) and settles the
// note with the item's inode once the step succeeded (`Note::placed`); a
// note dropped unsettled is withdrawn. The watcher asks `claim` about an
// event that made an item appear at a path (created or moved in there): true
// when a note for that path names the inode found there now, which uses the
// note up. So each placement absorbs the one event it causes; whatever the
// user does to the same path afterwards (writes it, replaces it, moves or
// removes it) causes an event of its own that no note matches. A claim that
// finds a note not settled yet waits for it (the step is running), at most
// kSettleWait, and then counts as not own.
//
// Bounded: past kLimit notes the oldest is forgotten; its event then reads
// as a change (a needless rescan, never a missed one). Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace drive {

class OwnPlacements {
 public:
  static constexpr std::size_t kLimit = 16384;
  static constexpr std::chrono::milliseconds kSettleWait{1000};

  // One placement's note; withdrawn on destruction unless placed.
  class Note {
   public:
    Note() = default;
    ~Note();
    Note(Note&& other) noexcept;
    Note& operator=(Note&& other) noexcept;
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    // The step succeeded; the item at the path has `inode`.
    void placed(std::uint64_t inode);

   private:
    friend class OwnPlacements;
    Note(OwnPlacements* owner, std::uint64_t serial) : owner_(owner), serial_(serial) {}
    OwnPlacements* owner_ = nullptr;
    std::uint64_t serial_ = 0;
  };

  // Before a placement at the relative path `rel`; `inode` when the item's
  // is known already (a temporary file about to be renamed onto `rel`).
  Note expect(std::string rel, std::optional<std::uint64_t> inode = std::nullopt);

  // The watcher's question about an item that appeared at `rel` with
  // `inode`; true (the note used up) when it is an own placement.
  bool claim(std::string_view rel, std::uint64_t inode);
  // The same without using the note up: for an item found in a new own
  // folder before the folder was watched, whose event may never come.
  bool holds(std::string_view rel, std::uint64_t inode);

  std::size_t size() const;

 private:
  struct Entry {
    std::string rel;
    std::optional<std::uint64_t> inode;  // none until settled
    bool kept = false;                   // settled by Note::placed
  };
  bool find(std::unique_lock<std::mutex>& lock, std::string_view rel, std::uint64_t inode, bool use_up);
  void settle(std::uint64_t serial, std::optional<std::uint64_t> inode);
  void erase(std::uint64_t serial);  // under mu_

  mutable std::mutex mu_;
  std::condition_variable settled_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Entry> notes_;                  // by serial: oldest first
  std::unordered_multimap<std::string, std::uint64_t> by_rel_;  // serials of notes_ by path
};

}  // namespace drive
