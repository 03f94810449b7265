/*
 * Sorts a folder's live children by a chosen member and cuts them into pages. Each node gets a
 * Key, and the page token is the last sent Key written as text, so the next request resumes by
 * position in the order and the service stores nothing between pages. The scope filter is a
 * separate step that works on items already written as JSON.
 */
#include "listing_order.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

namespace drive::fake {

namespace {

// A node's place in the order. The member the sort does not use keeps its default, so it compares
// equal and `id` settles ties.
struct Key {
  bool file = false;
  std::string name;
  std::int64_t number = 0;
  NodeId id;
};

Key key_of(const Drive& drive, const Node& n, const ChildOrder& order) {
  Key k{!n.is_folder(), {}, 0, n.id};
  if (order.sort == "name") {
    k.name = n.name;
  } else if (order.sort == "modified") {
    k.number = n.updated_ms;
  } else if (n.revision) {
    auto it = drive.revisions.find(*n.revision);
    if (it != drive.revisions.end()) k.number = it->second.size;
  }
  return k;
}

// Whether `a` comes before `b`: folders first in either direction.
bool before(const Key& a, const Key& b, bool descending) {
  if (a.file != b.file) return !a.file;
  auto ta = std::tie(a.name, a.number, a.id);
  auto tb = std::tie(b.name, b.number, b.id);
  // Descending swaps the operands, which reverses the id tie-break too: names a, b, b with ids 1,
  // 2, 3 come out as 3, 2, 1.
  return descending ? tb < ta : ta < tb;
}

// Hex keeps dots in a name from being taken for token separators: "a.b" becomes "612e62".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // char may be signed; without the cast a byte from 0x80 up could give a negative index.
    auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // Both characters must be digits: "1g" stops after the 1 and is refused.
    if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<char>(value));
  }
  return out;
}

// A file named "ab" gives "1.6162." and its id; sorted by size, one of 300 bytes gives "1.300."
// and its id. Sort and direction are not recorded, so the next request has to repeat them.
std::string token_of(const Key& k, const ChildOrder& order) {
  std::string key = order.sort == "name" ? hex(k.name) : std::to_string(k.number);
  return std::string(k.file ? "1" : "0") + "." + key + "." + k.id.to_string();
}

Outcome<Key> read_token(const std::string& text, const ChildOrder& order) {
  Refusal bad = refuse(400, "invalid_page_token", "malformed page token");
  auto first = text.find('.');
  auto last = text.rfind('.');
  // The first dot must be at index 1, which also rules out empty text before text[0] is read. A
  // second dot is needed to end the key.
  if (first != 1 || last == first || (text[0] != '0' && text[0] != '1')) return bad;
  Key k;
  k.file = text[0] == '1';
  std::string_view key = std::string_view(text).substr(first + 1, last - first - 1);
  if (order.sort == "name") {
    auto name = unhex(key);
    if (!name) return bad;
    k.name = *name;
  } else {
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), k.number);
    // An empty or overflowing number fails through `ec`, trailing characters through the end
    // check.
    if (ec != std::errc() || end != key.data() + key.size()) return bad;
  }
  auto id = NodeId::from_str(std::string_view(text).substr(last + 1));
  if (!id) return bad;
  k.id = *id;
  return k;
}

// Looks for a share or link on this very node; one on a parent folder does not count.
bool shared(const State& state, const Drive& drive, const NodeId& id) {
  return std::any_of(state.sharing.shares.begin(), state.sharing.shares.end(),
                     [&](const ItemShare& s) { return s.drive == drive.id && s.node == id; }) ||
         std::any_of(state.sharing.links.begin(), state.sharing.links.end(),
                     [&](const PublicLink& l) { return l.drive == drive.id && l.node == id; });
}

}  // namespace

Outcome<std::optional<ChildOrder>> child_order(const httplib::Request& req) {
  std::string order = req.has_param("order") ? req.get_param_value("order") : "asc";
  if (order != "asc" && order != "desc") return refuse(400, "bad_request", "order is asc or desc");
  // An empty optional means no sort was asked for, leaving the order to the caller. `order` was
  // checked first, so a bad one is refused even without `sort`.
  if (!req.has_param("sort")) return std::optional<ChildOrder>();
  std::string sort = req.get_param_value("sort");
  if (sort != "name" && sort != "modified" && sort != "size")
    return refuse(400, "bad_request", "sort is name, modified or size");
  return std::optional<ChildOrder>(ChildOrder{sort, order == "desc"});
}

Outcome<OrderedPage> ordered_page(const Drive& drive, const NodeId& folder, const ChildOrder& order,
                                  const httplib::Request& req, std::size_t limit) {
  std::optional<Key> after;
  if (req.has_param("pageToken")) {
    auto token = read_token(req.get_param_value("pageToken"), order);
    if (!token) return token.refusal();
    after = *token;
  }
  std::vector<std::pair<Key, const Node*>> all;
  // Every request reads and sorts the whole folder; `limit` applies only after sorting.
  for (const Node* n : drive.tree.live_page(folder, std::nullopt, std::numeric_limits<std::size_t>::max()))
    all.emplace_back(key_of(drive, *n, order), n);
  auto less = [&](const auto& a, const auto& b) { return before(a.first, b.first, order.descending); };
  std::sort(all.begin(), all.end(), less);
  auto from = all.begin();
  if (after)
    from = std::upper_bound(all.begin(), all.end(), std::pair<Key, const Node*>{*after, nullptr}, less);
  OrderedPage page;
  auto to = from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(limit, static_cast<std::size_t>(all.end() - from)));
  for (auto it = from; it != to; ++it) page.nodes.push_back(it->second);
  // Five nodes with limit 2 make pages of 2, 2 and 1, and the last has no token. With limit 0
  // nothing was sent, so there is no last key to take.
  if (to != all.end() && to != from) page.next_token = token_of(std::prev(to)->first, order);
  return page;
}

Outcome<std::string> child_scope(const httplib::Request& req) {
  std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all";
  if (scope != "all" && scope != "mine" && scope != "shared")
    return refuse(400, "bad_request", "scope is all, mine or shared");
  return scope;
}

// Filters in place and keeps the order. It sees only the items passed in, so a page filtered here
// can end up shorter than its limit.
void scope_listing(const State& state, const Drive& drive, const AccountId& caller, const std::string& scope,
                   json::Json& items) {
  if (scope == "all") return;
  json::Json kept = json::Json::array();
  for (auto& item : items) {
    auto id = NodeId::from_str(item.value("id", ""));
    if (!id) continue;
    auto creator = drive.creators.find(*id);
    // A node with no recorded creator is not "mine"; any scope other than "all" and "mine" is
    // treated as "shared".
    bool keep = scope == "mine" ? creator != drive.creators.end() && creator->second == caller : shared(state, drive, *id);
    if (keep) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

}  // namespace drive::fake
