/*
 * Builds the JSON objects for nodes and revisions, with a file's revision nested inside its node
 * as an object of its own.
 */
#include "wire.h"

namespace drive::fake {
namespace {

// Fits only types that `json::Json` can be built from directly; ids and hashes are turned into
// text by their callers first.
template <class T>
json::Json text_or_null(const std::optional<T>& value) {
  return value ? json::Json(*value) : json::Json(nullptr);
}

}  // namespace

json::Json wire_revision(const ApiRevision& r) {
  return json::Json{{"id", r.id.to_string()},
                    {"contentHash", r.content_hash.to_hex()},
                    {"size", r.size},
                    {"mimeType", r.mime_type},
                    {"createdAt", text_or_null(r.created_at)}};
}

json::Json wire_node(const ApiNode& n) {
  // Any kind other than `Folder` is written as "file".
  return json::Json{{"id", n.id.to_string()},
                    {"parentId", n.parent_id ? json::Json(n.parent_id->to_string()) : json::Json(nullptr)},
                    {"kind", n.kind == NodeKind::Folder ? "folder" : "file"},
                    {"name", n.name},
                    {"version", n.version},
                    {"revision", n.revision ? wire_revision(*n.revision) : json::Json(nullptr)},
                    {"trashedAt", text_or_null(n.trashed_at)},
                    {"updatedAt", text_or_null(n.updated_at)}};
}

}  // namespace drive::fake
