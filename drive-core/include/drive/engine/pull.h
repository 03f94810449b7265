// Pulling the drive's remote tree from the service: pull reads the change
// feed page by page from the View's cursor, one transaction per page;
// bootstrap replaces the remote tree by a full snapshot. pull bootstraps by
// itself when the drive has no cursor yet (and the engine is not seeded) and,
// once per call, when the service refuses the cursor with 410.
//
// The service is read with no transaction open; each page's transaction
// loads a fresh snapshot, so a commit in between is refused. A failure in a
// later page leaves the pages committed before it, with their cursor.
// Contract: drive/engine/engine_core.h.
#pragma once

#include "drive/core/http_error.h"
#include "drive/engine/engine_core.h"
#include "drive/engine/feed.h"
#include "drive/engine/page_guard.h"

namespace drive {

template <SyncStore S, RemoteApi R>
Result<PullReport> SyncEngine<S, R>::pull() {
  PullReport report;
  if (!seeded_ && view_.cursor == 0) {
    DRIVE_ASSIGN(std::int64_t stored, inspect(false, [](const Staged& s) { return s.cursor; }));
    if (stored == 0) {
      DRIVE_TRY(bootstrap());
      report.bootstrapped = true;
    }
  }
  while (true) {
    auto page = remote_.list_changes(ns_, view_.cursor, engine::kChangePage);
    if (!page) {
      const HttpError* http = page.error().http();
      if (http != nullptr && http->status == engine::kCursorRefused && !report.bootstrapped) {
        DRIVE_TRY(bootstrap());
        report.bootstrapped = true;
        continue;
      }
      return page.take_error();
    }
    const std::int64_t before = view_.cursor;
    report.changes += page->changes.size();
    DRIVE_ASSIGN(std::uint64_t removals, transact(false, [&](Staged& s) -> std::uint64_t {
      return engine::stage_changes(s, view_.root, *page);
    }));
    report.altered += engine::apply_changes(view_, *page);
    report.removals += removals;
    DRIVE_TRY(engine::feed_advances(before, page->cursor, page->has_more));
    if (!page->has_more) return report;
  }
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::bootstrap() {
  std::vector<RemoteNode> collected;
  std::optional<std::int64_t> cursor;
  std::optional<std::string> token;
  engine::PageTokens tokens("snapshot listing");
  do {
    DRIVE_ASSIGN(SnapshotPage page, remote_.snapshot(ns_, token, engine::kSnapshotPage));
    // Later pages' cursors are ignored: changes made while the listing was
    // read come again from the feed and land on top under the version rule.
    if (!cursor) cursor = page.cursor;
    for (auto& n : page.nodes) collected.push_back(std::move(n));
    token = std::move(page.next_page_token);
    DRIVE_TRY(tokens.next(token));
  } while (token);

  std::vector<NodeState> kept = engine::kept_nodes(view_.root, collected);
  collected.clear();
  DRIVE_TRY(transact(false, [&](Staged& s) {
    s.clear_tree(Tree::Remote);
    for (const NodeState& node : kept) s.upsert_node(Tree::Remote, node);
    s.set_cursor(*cursor);
  }));
  // The same merge as the store's, should a listing name a node twice.
  view_.remote.assign({});
  for (const NodeState& node : kept) view_.remote.upsert(Tree::Remote, node);
  view_.cursor = *cursor;
  seeded_ = true;
  return {};
}

}  // namespace drive
