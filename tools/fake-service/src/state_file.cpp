/*
 * Turns the service state into one JSON text and back. Writers and readers of a record must agree
 * on its member names; StateAccess applies them to the containers of Accounts, Drives and Uploads.
 * Helpers report bad input through json::fail, which json::guard in StateFile::read turns into an
 * error result. A read fills local containers first and moves them into the state once the checks
 * have passed. Nodes are written in tree order, since reading accepts a node only after its
 * parent.
 */
#include "state_file.h"

#include <openssl/evp.h>

#include <array>
#include <utility>

#include "drive/core/json.h"

namespace drive::fake {
namespace {

using json::Json;
using json::Object;

// StateFile::read accepts exactly this number, so a file carrying another one is refused before
// its other members are looked at.
constexpr std::int64_t kFormat = 1;
// Used in both directions: wipe_name looks up by state and wipe_state by text, so a state needs
// its row here to survive a save and a load.
constexpr std::array<std::pair<WipeState, const char*>, 4> kWipeNames{{
    {WipeState::None, "none"},
    {WipeState::Ordered, "ordered"},
    {WipeState::Acknowledged, "acknowledged"},
    {WipeState::Done, "done"},
}};

std::string wipe_name(WipeState w) {
  for (const auto& [state, name] : kWipeNames)
    if (state == w) return name;
  return "none";
}

WipeState wipe_state(const std::string& name) {
  for (const auto& [state, text] : kWipeNames)
    if (name == text) return state;
  json::fail("unknown wipe state");
}

std::string base64(const std::string& bytes) {
  // Four characters stand for each started group of three bytes, so 4 bytes need 4 * ((4 + 2) / 3)
  // = 8. EVP_EncodeBlock also writes a closing NUL after them, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string unbase64(const std::string& text) {
  // Base64 comes in whole groups of four characters, and the buffer size below counts on that: 8
  // characters give room for 6 bytes.
  if (text.size() % 4 != 0) json::fail("block bytes are not base64");
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) json::fail("block bytes are not base64");
  // EVP_DecodeBlock counts the padding as bytes.
  std::size_t size = static_cast<std::size_t>(n);
  // "TWE=" is counted as 3 bytes and its one '=' leaves 2, while "TQ==" loses both padding bytes
  // and leaves 1. Empty text stays at 0.
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

Json node_json(const Node& n) {
  return Json{{"id", n.id},
              {"parent", n.parent},
              {"kind", n.kind},
              {"name", n.name},
              {"version", n.version},
              {"revision", n.revision},
              {"trashedMs", n.trashed_ms},
              {"trashedWith", n.trashed_with},
              {"updatedMs", n.updated_ms}};
}

Node read_node(const Json& j) {
  Object o(j, "state node");
  Node n;
  n.id = o.req<NodeId>("id");
  // Optional because the root has no parent. The other members read with opt may be absent too,
  // while a missing req member fails the load.
  n.parent = o.opt<NodeId>("parent");
  n.kind = o.req<NodeKind>("kind");
  n.name = o.req<std::string>("name");
  n.version = o.req<std::int64_t>("version");
  n.revision = o.opt<RevisionId>("revision");
  n.trashed_ms = o.opt<std::int64_t>("trashedMs");
  n.trashed_with = o.opt<NodeId>("trashedWith");
  n.updated_ms = o.req<std::int64_t>("updatedMs");
  return n;
}

// Holds only the hashes of the blocks; their bytes are saved once per drive under "blocks", so
// revisions that share a block don't repeat it.
Json revision_json(const Revision& r) {
  return Json{{"id", r.id},          {"node", r.node},           {"contentHash", r.content_hash},
              {"size", r.size},      {"mimeType", r.mime_type},  {"createdMs", r.created_ms},
              {"blocks", r.blocks},  {"blockSizes", r.block_sizes}};
}

Revision read_revision(const Json& j) {
  Object o(j, "state revision");
  Revision r;
  r.id = o.req<RevisionId>("id");
  r.node = o.req<NodeId>("node");
  r.content_hash = o.req<ContentHash>("contentHash");
  r.size = o.req<std::int64_t>("size");
  r.mime_type = o.req<std::string>("mimeType");
  r.created_ms = o.req<std::int64_t>("createdMs");
  r.blocks = o.req<std::vector<ContentHash>>("blocks");
  r.block_sizes = o.req<std::vector<std::uint32_t>>("blockSizes");
  return r;
}

Json conflict_json(const Conflict& c) {
  return Json{{"original", c.original}, {"copy", c.copy},           {"id", c.id},
              {"reason", c.reason},     {"device", c.device},       {"createdMs", c.created_ms},
              {"originalGone", c.original_gone}};
}

Conflict read_conflict(const Json& j) {
  Object o(j, "state conflict");
  Conflict c;
  c.original = o.req<NodeId>("original");
  c.copy = o.req<NodeId>("copy");
  c.id = o.req<std::string>("id");
  c.reason = o.req<std::string>("reason");
  c.device = o.req<std::string>("device");
  c.created_ms = o.req<std::int64_t>("createdMs");
  c.original_gone = o.req<bool>("originalGone");
  return c;
}

// Object keys arrive as plain text, outside the typed req and opt lookups, so the ids used as keys
// in "roles" and "creators" are parsed here, and a malformed one fails the load.
template <class Id>
Id id_key(const std::string& text) {
  auto id = Id::from_str(text);
  if (!id) json::fail("malformed id in a key");
  return *id;
}

}  // namespace

// The one reader and writer of the private parts it saves.
struct StateAccess {
  static Json accounts(const Accounts& a) {
    Json accounts = Json::array();
    for (const auto& [id, account] : a.accounts_)
      accounts.push_back(Json{{"id", id}, {"email", account.email}, {"name", account.name},
                              {"suspended", account.suspended}});
    return accounts;
  }
  static Json devices(const Accounts& a) {
    Json devices = Json::array();
    for (const auto& [id, d] : a.devices_)
      devices.push_back(Json{{"id", id}, {"account", d.account}, {"name", d.name}, {"revoked", d.revoked},
                             {"wipe", wipe_name(d.wipe)}});
    return devices;
  }
  // Adds to `into` rather than replacing it, so what the copy made by StateFile::read already
  // holds survives. emplace keeps the first entry for an id; a repeated one is ignored.
  static void read_accounts(const Json& accounts, const Json& devices, Accounts& into) {
    for (const Json& j : accounts) {
      Object o(j, "state account");
      // The values are positional: their order here, not the JSON names, decides which member each
      // one fills. The same goes for Device below.
      Account a{o.req<AccountId>("id"), o.req<std::string>("email"), o.req<std::string>("name"),
                o.req<bool>("suspended")};
      into.accounts_.emplace(a.id, std::move(a));
    }
    for (const Json& j : devices) {
      Object o(j, "state device");
      Device d{o.req<DeviceId>("id"), o.req<AccountId>("account"), o.req<std::string>("name"),
               o.req<bool>("revoked"), wipe_state(o.req<std::string>("wipe"))};
      into.devices_.emplace(d.id, std::move(d));
    }
  }

  static Json organizations(const Drives& d) {
    Json out = Json::array();
    for (const auto& [id, org] : d.organizations_)
      out.push_back(Json{{"id", id}, {"name", org.name}, {"mfaEnrollmentRequired", org.mfa_enrollment_required}});
    return out;
  }
  static Json drives(const Drives& all) {
    Json out = Json::array();
    for (const auto& [id, drive] : all.drives_) {
      const Drive& d = *drive;
      Json roles = Json::object();
      for (const auto& [account, role] : d.roles) roles[account.to_string()] = role;
      Json nodes = Json::array();
      // subtree walks breadth first from the root, so the root comes first and parents precede
      // their children, as read_drives demands. Trashed nodes are included too, as they stay
      // linked under their parent.
      for (const NodeId& n : d.tree.subtree(d.tree.root())) nodes.push_back(node_json(*d.tree.find(n)));
      Json entries = Json::array();
      for (const Change& c : d.feed.entries_)
        entries.push_back(Json{{"seq", c.seq}, {"op", std::string(to_string(c.op))}, {"node", c.node},
                               {"device", c.device}});
      Json blocks = Json::object();
      // Block bytes can have any value, while a JSON string has to be valid text, hence the
      // base64.
      for (const auto& [hash, bytes] : d.blocks) blocks[hash.to_hex()] = base64(bytes);
      Json revisions = Json::array();
      for (const auto& [rid, r] : d.revisions) revisions.push_back(revision_json(r));
      Json conflicts = Json::array();
      for (const Conflict& c : d.conflicts) conflicts.push_back(conflict_json(c));
      Json creators = Json::object();
      for (const auto& [node, account] : d.creators) creators[node.to_string()] = account;
      out.push_back(Json{{"id", id},
                         {"kind", d.kind},
                         {"name", d.name},
                         {"organization", d.organization},
                         {"roles", std::move(roles)},
                         {"nodes", std::move(nodes)},
                         {"feed", Json{{"head", d.feed.head_}, {"floor", d.feed.floor_}, {"entries", entries}}},
                         {"blocks", std::move(blocks)},
                         {"revisions", std::move(revisions)},
                         {"conflicts", std::move(conflicts)},
                         {"creators", std::move(creators)}});
    }
    return out;
  }
  // Builds each drive completely before handing it to `into`. The nodes go in through
  // Tree::insert, which doesn't touch the change feed, so loading them isn't recorded as changes;
  // head, floor and entries are restored from the file separately.
  static void read_drives(const Json& organizations, const Json& drives, Drives& into) {
    for (const Json& j : organizations) {
      Object o(j, "state organization");
      Organization org{o.req<OrganizationId>("id"), o.req<std::string>("name"),
                       o.req<bool>("mfaEnrollmentRequired")};
      into.organizations_.emplace(org.id, std::move(org));
    }
    for (const Json& j : drives) {
      Object o(j, "state drive");
      const auto id = o.req<NamespaceId>("id");
      const auto nodes = o.required("nodes");
      if (!nodes.is_array() || nodes.empty()) json::fail("a drive without its root");
      Node root = read_node(nodes.front());
      // root_of derives the root's id from the drive's id. This check has to come before the root
      // is looked up in the new tree, because the result of that lookup is dereferenced untested.
      if (root.id != root_of(id)) json::fail("a drive's first node is not its root");
      auto drive = std::make_unique<Drive>(id, root.updated_ms);
      *drive->tree.find(root.id) = root;
      for (std::size_t i = 1; i < nodes.size(); ++i) {
        Node n = read_node(nodes[i]);
        // Looking the parent up among the nodes inserted so far enforces the file's order: after
        // the root, a and then a/b pass, while a/b ahead of a fails. Only the first node, the
        // root, may lack a parent.
        if (!n.parent || drive->tree.find(*n.parent) == nullptr) json::fail("a node before its parent");
        drive->tree.insert(std::move(n));
      }
      drive->kind = o.req<std::string>("kind");
      drive->name = o.req<std::string>("name");
      drive->organization = o.req<OrganizationId>("organization");
      for (const auto& [account, role] : o.required("roles").items())
        drive->roles[id_key<AccountId>(account)] = json::as_string(role);
      Object feed(o.required("feed"), "state feed");
      drive->feed.head_ = feed.req<std::int64_t>("head");
      drive->feed.floor_ = feed.req<std::int64_t>("floor");
      for (const Json& e : feed.required("entries")) {
        Object entry(e, "state feed entry");
        drive->feed.entries_.push_back(Change{entry.req<std::int64_t>("seq"), entry.req<ChangeOp>("op"),
                                              entry.req<ApiNode>("node"), entry.opt<DeviceId>("device")});
      }
      for (const auto& [hash, bytes] : o.required("blocks").items()) {
        auto h = ContentHash::from_hex(hash);
        if (!h) json::fail("malformed block hash");
        drive->blocks[*h] = unbase64(json::as_string(bytes));
      }
      for (const Json& r : o.required("revisions")) {
        Revision revision = read_revision(r);
        drive->revisions.emplace(revision.id, std::move(revision));
      }
      for (const Json& c : o.required("conflicts")) drive->conflicts.push_back(read_conflict(c));
      for (const auto& [node, account] : o.required("creators").items())
        drive->creators[id_key<NodeId>(node)] = json::get<AccountId>(account);
      into.drives_.emplace(id, std::move(drive));
    }
  }

  // Joins numbers and device names with spaces instead of serializing the drives. With clock
  // offset 0, one account that isn't suspended, no devices, one organization, no drives, no
  // sessions and no tokens, the text is "0 1 0 1 0 0".
  static std::string fingerprint(const State& state) {
    std::string out = std::to_string(state.clock_offset_ms);
    const auto add = [&out](auto n) { out += ' ' + std::to_string(n); };
    add(state.accounts.accounts_.size());
    for (const auto& [id, a] : state.accounts.accounts_) add(a.suspended);
    for (const auto& [id, d] : state.accounts.devices_) {
      add(d.revoked);
      add(static_cast<int>(d.wipe));
      out += ' ' + d.name;
    }
    add(state.drives.organizations_.size());
    for (const auto& [id, d] : state.drives.drives_) {
      // Tree changes enter the feed, so head and floor stand in for the nodes, which are not
      // walked here; blocks, roles and conflicts are followed by their counts.
      add(d->feed.head_);
      add(d->feed.floor_);
      add(d->blocks.size());
      add(d->roles.size());
      add(d->conflicts.size());
    }
    add(state.uploads.sessions_.size());
    add(state.uploads.tokens_.size());
    return out;
  }

  static Json uploads(const Uploads& u) {
    Json sessions = Json::array();
    for (const auto& [id, s] : u.sessions_) sessions.push_back(Json{{"id", id}, {"ns", s.ns}, {"expiresMs", s.expires_ms}});
    Json tokens = Json::array();
    for (const auto& [token, t] : u.tokens_)
      tokens.push_back(Json{{"token", token}, {"ns", t.ns}, {"upload", t.upload}, {"expiresMs", t.expires_ms}});
    return Json{{"sessions", std::move(sessions)}, {"tokens", std::move(tokens)}};
  }
  static void read_uploads(const Json& j, Uploads& into) {
    Object o(j, "state uploads");
    for (const Json& s : o.required("sessions")) {
      Object session(s, "state upload session");
      // Assigned by subscript, so the last entry wins for a repeated id, unlike accounts and
      // devices, where the first one does.
      into.sessions_[session.req<UploadSessionId>("id")] =
          Uploads::Session{session.req<NamespaceId>("ns"), session.req<std::int64_t>("expiresMs")};
    }
    for (const Json& t : o.required("tokens")) {
      Object token(t, "state transfer token");
      into.tokens_[token.req<std::string>("token")] = Uploads::Transfer{
          token.req<NamespaceId>("ns"), token.req<bool>("upload"), token.req<std::int64_t>("expiresMs")};
    }
  }
};

// The tokens of the seeded account are left out; load_state signs in again to get new ones.
Result<std::string> StateFile::write(const State& state, const SeededAccount& seeded) {
  Json file{{"format", kFormat},
            {"clockOffsetMs", state.clock_offset_ms},
            {"seeded", Json{{"account", seeded.account},
                            {"device", seeded.device},
                            {"otherDevice", seeded.other_device},
                            {"organization", seeded.organization},
                            {"personal", seeded.personal},
                            {"team", seeded.team},
                            {"password", seeded.password}}},
            {"accounts", StateAccess::accounts(state.accounts)},
            {"devices", StateAccess::devices(state.accounts)},
            {"organizations", StateAccess::organizations(state.drives)},
            {"drives", StateAccess::drives(state.drives)},
            {"uploads", StateAccess::uploads(state.uploads)}};
  return json::dump(file);
}

std::string StateFile::fingerprint(const State& state) { return StateAccess::fingerprint(state); }

Result<SeededAccount> StateFile::read(std::string_view text, State& state) {
  auto parsed = json::parse(text);
  if (!parsed) return parsed.take_error();
  Accounts accounts = state.accounts;  // keeps the token lifetimes of the options
  // Everything is read into locals, so a failure at any point below returns with `state` as it
  // was.
  Drives drives;
  Uploads uploads;
  SeededAccount seeded;
  std::int64_t clock_offset = 0;
  // The guard hands back whatever json::fail raises inside the lambda as an error, so the reads in
  // it need no result checks of their own.
  auto done = json::guard([&] {
    Object o(*parsed, "state file");
    if (o.req<std::int64_t>("format") != kFormat) json::fail("unknown state file format");
    clock_offset = o.req<std::int64_t>("clockOffsetMs");
    Object s(o.required("seeded"), "seeded account");
    seeded.account = s.req<AccountId>("account");
    seeded.device = s.req<DeviceId>("device");
    seeded.other_device = s.req<DeviceId>("otherDevice");
    seeded.organization = s.req<OrganizationId>("organization");
    seeded.personal = s.req<NamespaceId>("personal");
    seeded.team = s.req<NamespaceId>("team");
    seeded.password = s.req<std::string>("password");
    StateAccess::read_accounts(o.required("accounts"), o.required("devices"), accounts);
    StateAccess::read_drives(o.required("organizations"), o.required("drives"), drives);
    StateAccess::read_uploads(o.required("uploads"), uploads);
  });
  if (!done) return done.take_error();
  // A well-formed file can still name a device or personal drive that it doesn't list. load_state
  // goes on to sign in with that device, so such a file is refused here.
  if (accounts.device(seeded.device) == nullptr || drives.find(seeded.personal) == nullptr)
    return Error::serialization("the state file's seeded account is not in it");
  // No error is returned from here on, so the parts are taken over together, replacing the
  // accounts, drives and uploads the state held.
  state.clock_offset_ms = clock_offset;
  state.accounts = std::move(accounts);
  state.drives = std::move(drives);
  state.uploads = std::move(uploads);
  // Passwords sit in the page model, not in Accounts, so the seeded one has to be put back
  // separately.
  state.page.passwords[seeded.account] = seeded.password;
  return seeded;
}

}  // namespace drive::fake
