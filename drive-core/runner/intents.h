// Intents: the imports and discards that a streaming drive keeps in its
// store until the runner carries them out at the start of a cycle. A
// discard removes an item's local copy and its records (and cancels the
// import of the same node); an import brings a file from outside into the
// folder, with any folders on its way, beside what holds its place.
//
// Each finished intent is one commit_local: the disk change, the tree and
// index records and the removal of the intent reach the store together. A
// failing step ends the pass; the intent stays pending and its disk work,
// repeated, finds its own results. An import that cannot be done ends with
// a code reported through `on_error` ("invalid_name", "source_missing",
// "replaced_missing"); one whose folders cannot be made yet stays pending.
//
// Built by the runner for one pass, on the runner thread; it borrows the
// runner's engine, disk, configuration and clock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/clock.h"
#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"
#include "drive/engine/sync_engine.h"
#include "drive/runner/runner_config.h"

namespace drive::runner {

class Intents {
 public:
  // The path an intent is reported under and its code.
  using ErrorSink = std::function<void(const std::string& path, std::string code)>;

  Intents(DriveEngine& engine, const DiskFs& disk, const RunnerConfig& config, const Clock& clock,
          ErrorSink on_error);

  // Every pending discard, then every import that no discard cancelled.
  // True when there were any (the folder then needs a rescan).
  Result<bool> apply();

 private:
  // Where an import lands: its path in the folder, the local parent, the
  // item that held the name (the copy then records the name clash), whether
  // the source already is the file there, and whether it replaces the
  // replaced file's own copy on disk (nothing else is ever replaced).
  struct Landing {
    std::string target;
    std::optional<NodeId> parent;
    std::optional<NodeId> conflict_of;
    bool in_place = false;
    bool replaces_own = false;
  };

  DriveEngine& eng() { return engine_; }
  std::int64_t now() const { return clock_.wall_ms(); }
  void file_error(const std::string& path, std::string message) { on_error_(path, std::move(message)); }

  Status discard(const NodeId& id, const std::vector<Import>& imports, std::set<ImportId>& cancelled);
  Status import(const Import& import);
  // Nothing: a folder on the way cannot be made now.
  Result<std::optional<Landing>> land_replacement(View& view, Outcome& outcome, const Import& import,
                                                  const NodeState& replaced);
  Result<std::optional<Landing>> land_new(View& view, Outcome& outcome, const Import& import);
  Result<std::string> clash_name(const std::string& folder, const std::string& name);
  Status record_import(const Import& import, const Landing& landing, Outcome& outcome);
  Result<bool> ensure_folder(View& view, Outcome& pending, const NodeId& folder);
  Result<std::optional<NodeId>> ensure_subfolder(View& view, Outcome& pending, const NodeId& parent,
                                                 const std::string& name);
  // Puts the source at `landing.target`, or, when something appeared there
  // since the landing was chosen, beside it under a conflicted-copy name of
  // `name`; the path it went to.
  Result<std::string> place(const std::filesystem::path& source, const Landing& landing, const NodeId& id,
                            const std::string& name);
  Status commit_import(const Import& import, const Outcome& outcome);
  Status finish_import(const Import& import, const std::optional<std::string>& reason);

  DriveEngine& engine_;
  const DiskFs& disk_;
  const RunnerConfig& config_;
  const Clock& clock_;
  ErrorSink on_error_;
};

}  // namespace drive::runner
