// The block gateway under /v1/blocks/{namespace}/{hash}: it takes the
// transfer token of an upload plan or a manifest instead of an access token,
// and keeps only bytes that hash to the block's name.
#include "content_ops.h"
#include "routes.h"

namespace drive::fake {

namespace {

// The drive and block of a gateway path, after the transfer token's check.
struct BlockTarget {
  // Points into the server's state and owns nothing, so it is valid only while the handler holds
  // state.mutex.
  Drive* drive = nullptr;
  ContentHash hash;
};
// Both path parts are parsed first, then the token is checked, and only then is the drive looked
// up. A caller whose token is refused therefore gets that refusal and does not learn whether the
// drive exists. `upload` says which kind of transfer the token must allow.
Outcome<BlockTarget> gateway_target(State& state, const httplib::Request& req, bool upload) {
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  auto hash = ContentHash::from_hex(std::string(req.matches[2]));
  if (!hash) return refuse(400, "bad_request", "malformed block hash");
  auto allowed = state.uploads.check_token(bearer(req).value_or(""), *ns, upload, state.now());
  if (!allowed) return allowed.refusal();
  Drive* d = state.drives.find(*ns);
  if (d == nullptr) return refuse(404, "not_found", "no such drive");
  return BlockTarget{d, *hash};
}

}  // namespace

void add_gateway_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  Faults& faults = ctx.faults;
  const std::string block = R"(/v1/blocks/([^/]+)/([^/]+))";

  route(server, ctx, Verb::Put, block, Endpoint::PutBlock, [&state, &faults](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto target = gateway_target(state, req, true);
    if (!target) return refusal_reply(target.refusal());
    if (req.get_header_value("Content-Type") != "application/octet-stream")
      return refusal_reply(refuse(415, "unsupported_media_type", "blocks are application/octet-stream"));
    if (req.body.size() > kMaxBlockSize) return refusal_reply(refuse(413, "payload_too_large", "blocks hold at most 4 MiB"));
    // The hash is taken over the whole body before anything is counted or stored, so a block's key
    // in the map matches its bytes.
    if (ContentHash::of(req.body) != target->hash)
      return refusal_reply(refuse(400, "hash_mismatch", "the bytes do not hash to the block's name"));
    // A lost put is counted as received and still answers 204, but nothing is stored, so the
    // client sees success.
    faults.count_received(req.body.size());
    if (!faults.take_lost_put()) target->drive->blocks.insert_or_assign(target->hash, req.body);
    return empty_reply(204);
  });

  route(server, ctx, Verb::Get, block, Endpoint::GetBlock, [&state, &faults](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto target = gateway_target(state, req, false);
    if (!target) return refusal_reply(target.refusal());
    auto it = target->drive->blocks.find(target->hash);
    if (it == target->drive->blocks.end()) return refusal_reply(refuse(404, "not_found", "no such block"));
    Reply r;
    r.body = it->second;
    r.content_type = "application/octet-stream";
    // Only the reply's copy is changed, so a later get can return the right bytes. The empty test
    // comes first because an empty block has no byte to flip.
    if (!r.body.empty() && faults.take_corrupt_get()) r.body[0] = static_cast<char>(r.body[0] ^ 0x5a);
    faults.count_sent(r.body.size());
    return r;
  });
}

}  // namespace drive::fake
