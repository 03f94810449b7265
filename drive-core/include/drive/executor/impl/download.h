// File download (Executor::fetch, Op::Download). Included by executor.h only.
//
// Op::Download assumed, and each broken premise stops with:
//   the file has a path and a local record -> changed "file moved before download" / "file is gone"
//   the file on disk is the synced content, before and after the transfer
//                                         -> changed "file changed on this device"
//   blocks reused from the local copy still match
//                                         -> changed "local copy changed during download"
// Every block and then the whole file are verified; the temporary file is
// removed on every stop, and only a verified file replaces the target, by
// one rename whose folder is then flushed. The file's writeback starts as
// soon as its data is written, so that the sync before the rename, which
// alone makes it durable, waits less.
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drive/executor/executor.h"
#include "drive/executor/steps.h"
#include "drive/executor/transfer_plan.h"
#include "drive/executor/workers.h"

namespace drive {

namespace executor {
// Removes a temporary file on every path out of a transfer unless kept:
// through its own folder, which the user may have renamed meanwhile.
class TempGuard {
 public:
  explicit TempGuard(const WriteFile& file) : file_(file) {}
  ~TempGuard() {
    if (!kept_) (void)file_.remove();
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void keep() { kept_ = true; }

 private:
  const WriteFile& file_;
  bool kept_ = false;
};
}  // namespace executor

template <RemoteApi R>
Attempt<Fetched> Executor<R>::fetch(const OpId& op_id, const std::string& target, const NodeState& node,
                                    const std::optional<std::string>& local_copy) const {
  namespace text = executor::text;
  if (!node.revision_id || !node.content_hash) return Stop(Error::invalid_value(node.name + " has no content"));
  auto manifest_found = remote_.get_manifest(ns(), *node.revision_id, node.id);
  if (!manifest_found.ok()) {
    if (executor::http_status(manifest_found.error(), 404)) {
      DRIVE_EXEC_ASSIGN(Outcome fresh, refetch(node.id));
      return Stop::Reject{std::move(fresh), manifest_found.error().to_string()};
    }
    return manifest_found.take_error();
  }
  const Manifest manifest = std::move(manifest_found).value();

  std::uint64_t held = 0;
  if (local_copy) {
    auto st = disk().stat(*local_copy);
    if (st.ok() && st->has_value()) held = (*st)->size;
  }
  if (budget() != nullptr && !budget()->fits(held, manifest.size)) {
    budget()->want(ns(), manifest.size > held ? manifest.size - held : 0);
    return executor::storage_full();
  }
  executor::BlockMap local;
  if (local_copy) {
    if (auto chunked = disk().chunk(*local_copy); chunked.ok()) local = executor::BlockMap::of(*chunked);
  }
  if (controls() != nullptr) controls()->start(node.id, op_id, 0, manifest.size);

  const std::string temp = DiskFs::temp_for(target, op_id);
  auto opened = disk().open_write(temp, folders());
  if (!opened.ok()) {
    // The target's folder is gone from its place (renamed or moved on disk).
    if (executor::not_found_on_disk(opened.error())) return executor::changed(std::string(text::kMovedBeforeDownload));
    return opened.take_error();
  }
  WriteFile file = std::move(opened).value();
  executor::TempGuard guard(file);

  Hasher whole;
  std::uint64_t offset = 0;
  const std::span<const ManifestBlock> all(manifest.blocks);
  for (std::size_t first = 0; first < all.size(); first += executor::kBatchBlocks) {
    const auto batch = all.subspan(first, std::min(executor::kBatchBlocks, all.size() - first));
    if (controls() != nullptr && controls()->interrupted(node.id)) return executor::paused();
    const std::vector<ContentHash> wanted = executor::needed(batch, local);
    std::unordered_map<ContentHash, std::string> fetched;
    if (!wanted.empty()) {
      const std::size_t n = std::min(wanted.size(), workers());
      using Got = std::vector<std::pair<ContentHash, std::string>>;
      auto results = executor::run_workers<Got>(n, text::kDownloadPanicked, [&](std::size_t i) -> Attempt<Got> {
        Got got;
        for (std::size_t at : executor::share(i, n, wanted.size())) {
          const ContentHash& hash = wanted[at];
          DRIVE_EXEC_ASSIGN(std::string bytes, remote_.get_block(manifest.gateway, ns(), hash));
          if (ContentHash::of(std::string_view(bytes)) != hash) {
            return Stop(Error::remote("block " + hash.to_hex() + " failed verification"));
          }
          got.emplace_back(hash, std::move(bytes));
        }
        return got;
      });
      if (auto stop = executor::first_stop(results)) return std::move(*stop);
      for (auto& r : results) {
        for (auto& [hash, bytes] : r.value()) fetched.emplace(hash, std::move(bytes));
      }
    }
    for (const ManifestBlock& block : batch) {
      std::vector<std::byte> reused;
      std::span<const std::byte> bytes;
      if (const executor::BlockLoc* loc = local.find(block.hash)) {
        DRIVE_EXEC_ASSIGN(reused, disk().read_block(*local_copy, loc->offset, loc->size));
        if (ContentHash::of(std::span<const std::byte>(reused)) != block.hash) {
          return executor::changed(std::string(text::kLocalCopyChanged));
        }
        bytes = reused;
      } else if (auto it = fetched.find(block.hash); it != fetched.end()) {
        bytes = executor::as_bytes(it->second);
      } else {
        return Stop(Error::remote("block " + block.hash.to_hex() + " missing"));
      }
      whole.update(bytes);
      DRIVE_EXEC_TRY(file.write_at(offset, bytes));
      offset += bytes.size();
      if (controls() != nullptr) controls()->advance(node.id, bytes.size());
    }
  }
  file.start_writeback();
  // Checked while the data goes out; the sync below comes before any place.
  if (whole.finalize() != *node.content_hash) {
    return Stop(Error::remote(node.name + " did not match its hash after download"));
  }
  DRIVE_EXEC_ASSIGN(auto written, disk().stat(temp));
  DRIVE_EXEC_TRY(file.sync());
  DRIVE_EXEC_TRY(file.close());
  if (budget() != nullptr) budget()->adjust(ns(), held, manifest.size);
  guard.keep();
  return Fetched{temp, written, std::move(file)};
}

template <RemoteApi R>
Attempt<Outcome> Executor<R>::download(const View& view, const OpId& op_id, const op::Download& op) const {
  namespace text = executor::text;
  using executor::changed;
  const NodeState& node = op.node;
  auto path_found = view.local_path(node.id);
  if (!path_found) return changed(std::string(text::kMovedBeforeDownload));
  const std::string path = *path_found;
  const NodeState* local = view.local.find(node.id);
  if (local == nullptr) return changed(std::string(text::kFileGone));
  const NodeState* synced = view.synced.find(node.id);
  const std::optional<ContentHash> expected = synced != nullptr ? synced->content_hash : std::nullopt;
  DRIVE_EXEC_ASSIGN(bool same, unchanged(view.index, path, expected));
  if (!same) return changed(std::string(text::kFileChanged));

  DRIVE_EXEC_ASSIGN(Fetched temp, fetch(op_id, path, node, path));
  {
    executor::TempGuard guard(temp.file);
    DRIVE_EXEC_ASSIGN(bool still, unchanged(view.index, path, expected));
    if (!still) return changed(std::string(text::kFileChanged));
    // Replacing is right here: the file was just verified as the synced one.
    DRIVE_EXEC_TRY(put_in_place(temp.file, temp.written, path, /*replace=*/true));
    guard.keep();
  }
  DRIVE_EXEC_ASSIGN(IndexEntry entry, placed(disk(), path, node.id, node.content_hash, temp.written));

  Outcome out;
  out.entries.push_back(std::move(entry));
  NodeState l = *local;
  l.content_hash = node.content_hash;
  out.upserts.emplace_back(Tree::Local, std::move(l));
  if (synced != nullptr) {
    NodeState s = *synced;
    s.version = node.version;
    s.content_hash = node.content_hash;
    s.revision_id = node.revision_id;
    out.upserts.emplace_back(Tree::Synced, std::move(s));
  } else {
    out.upserts.emplace_back(Tree::Synced, node);
  }
  return out;
}

}  // namespace drive
