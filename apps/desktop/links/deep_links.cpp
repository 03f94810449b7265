/*
 * Parses billing-return links strictly and queues the good ones until someone takes them.
 * read_link() turns a text into either a DeepLink or a Rejected; accept() runs it over a batch,
 * logs the rejections, skips links already waiting and trims the queue from its old end. take()
 * hands over the whole queue and leaves it empty. Both lock the same mutex, so they can run on
 * different threads. Ids are lowered while parsing, so the same link in another letter case is
 * found as a duplicate.
 */
#include "desktop/links/deep_links.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace drive::links {
namespace {

constexpr std::string_view kPrefix = "ulo-drive://";
constexpr std::size_t kMaxBytes = 512;

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A 36-byte UUID text in lower case, or none.
std::optional<std::string> uuid(std::string_view v) {
  // The length is settled first; the fixed dash positions then give the 8-4-4-4-12 grouping. The
  // UUID's version and variant digits are not checked.
  if (v.size() != 36) return std::nullopt;
  std::string out(v);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? out[i] != '-' : !hex(out[i])) return std::nullopt;
    if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// Escapes as a quoted text: `"` and `\` get a backslash; control
// characters become \t, \r, \n, \0 or \u{hex}.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because with a signed char bytes from 0x80 up would be negative and pass the `c <
    // 0x20` test.
    const auto c = static_cast<unsigned char>(text[i]);
    char buffer[16];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == 0) {
      out += "\\0";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
      out += buffer;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
      out += buffer;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

void to_json(json::Json& j, const DeepLink& link) {
  j = json::Json{{"kind", "checkoutReturn"},
                 {"organizationId", link.organization_id},
                 {"checkoutId", link.checkout_id},
                 {"canceled", link.canceled}};
}

std::string Rejected::render() const {
  switch (kind) {
    case Kind::TooLong: return "TooLong";
    case Kind::Scheme: return "Scheme";
    case Kind::Target: return "Target";
    case Kind::Parameter: return "Parameter(" + quoted(text) + ")";
    case Kind::Missing: return "Missing(" + quoted(text) + ")";
  }
  return "";
}

std::variant<DeepLink, Rejected> read_link(std::string_view text) {
  using K = Rejected::Kind;
  // Length is judged before the scheme, so 513 bytes of anything give TooLong while 512 go on to
  // the next check.
  if (text.size() > kMaxBytes) return Rejected{K::TooLong, {}};
  if (text.size() < kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix) return Rejected{K::Scheme, {}};
  const std::string_view rest = text.substr(kPrefix.size());
  const std::size_t mark = rest.find('?');
  std::string_view target = rest.substr(0, mark);
  // Without the npos test, `mark + 1` would wrap to 0 and the target would be read as the query as
  // well. The value after `=` is guarded for the same reason.
  const std::string_view query = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
  while (!target.empty() && target.back() == '/') target.remove_suffix(1);
  if (target != "billing") return Rejected{K::Target, {}};

  std::optional<std::string> organization;
  std::optional<std::string> checkout;
  bool canceled = false;
  bool canceled_seen = false;
  std::size_t from = 0;
  // `from` may equal the size after a trailing `&` or with an empty query; that round sees an
  // empty piece and is skipped. The next `from` is size + 1, which ends the loop.
  while (from <= query.size()) {
    const std::size_t end = std::min(query.find('&', from), query.size());
    const std::string_view piece = query.substr(from, end - from);
    from = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    bool accepted = false;
    if (key == "organization" || key == "checkout") {
      auto& slot = key == "organization" ? organization : checkout;
      // A slot that is already filled leaves `accepted` false, so a repeated id is rejected even
      // when both values are the same.
      if (!slot) {
        slot = uuid(value);
        accepted = slot.has_value();
      }
    } else if (key == "canceled") {
      accepted = !canceled_seen && value == "1";
      canceled_seen = true;
      canceled = accepted;
    }
    // Unknown keys end here too, since no branch accepted them. Only the key is reported, not its
    // value.
    if (!accepted) return Rejected{K::Parameter, std::string(key)};
  }
  if (!organization) return Rejected{K::Missing, "organization"};
  if (!checkout) return Rejected{K::Missing, "checkout"};
  return DeepLink{*organization, *checkout, canceled};
}

std::size_t DeepLinks::accept(const std::vector<std::string>& texts) {
  std::lock_guard lock(mutex_);
  // Counts links queued by this call, including ones the trimming below drops again: ten new links
  // return 10 even when fewer are kept.
  std::size_t added = 0;
  for (const auto& text : texts) {
    auto read = read_link(text);
    if (const auto* rejected = std::get_if<Rejected>(&read)) {
      std::fprintf(errors_, "deep link ignored: %s\n", rejected->render().c_str());
      std::fflush(errors_);
      continue;
    }
    auto& link = std::get<DeepLink>(read);
    // Only waiting links are compared, so a link that was taken earlier can be queued again.
    if (std::find(queue_.begin(), queue_.end(), link) != queue_.end()) continue;
    queue_.push_back(std::move(link));
    ++added;
  }
  while (queue_.size() > kKept) queue_.pop_front();
  return added;
}

std::vector<DeepLink> DeepLinks::take() {
  std::lock_guard lock(mutex_);
  std::vector<DeepLink> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

}  // namespace drive::links
