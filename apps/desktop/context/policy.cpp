/*
 * Builds the page's Content-Security-Policy and completes it for one served page. The base policy
 * is plain text; policy_header() splits it into directives, adds the script hashes of the asset
 * table to script-src, and joins everything again with single spaces and "; ". Directives and
 * sources keep their order, so the output for a given policy, table and key is fixed.
 */
#include "desktop/context/policy.h"

#include <algorithm>
#include <vector>

namespace drive::context {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_white(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_white(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::vector<Directive> parse(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // A policy without a closing ";" ends with end == size, so start becomes size + 1 and the loop
  // stops. Empty parts, as in "a; ;b", give no words and are dropped.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto w = words(policy.substr(start, end - start));
    if (!w.empty()) {
      Directive d{std::move(w.front()), {}};
      d.sources.assign(std::make_move_iterator(w.begin() + 1), std::make_move_iterator(w.end()));
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

// The addresses go in as given, so each must be a single source: a space or ";" inside one would
// be split by parse() into further sources or directives.
std::string policy_text(const Addresses& a) {
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: " + a.gateway + "; "
         "font-src 'self' data:; "
         "connect-src 'self' " + a.api + " " + a.gateway + " ipc:; "
         "media-src 'self' blob: " + a.gateway + "; "
         "worker-src 'self' blob:; "
         "manifest-src 'self'; "
         "frame-src " + a.editor + " " + a.gateway + "; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'self' " + a.gateway + " " + a.editor + "; "
         "frame-ancestors 'none'";
}

std::string policy_header(std::string_view policy, const AssetTable& assets, std::string_view key) {
  std::vector<Directive> directives = parse(policy);
  const auto page = assets.page_hashes_of(key);
  // With no hashes to add, no script-src is created and the policy is only respaced.
  if (!assets.script_hashes.empty() || !page.empty()) {
    auto it = std::find_if(directives.begin(), directives.end(),
                           [](const Directive& d) { return d.name == "script-src"; });
    // insert() may move the vector's storage, so the iterator has to be taken from its result.
    if (it == directives.end()) it = directives.insert(directives.end(), Directive{"script-src", {}});
    auto& sources = it->sources;
    // A script-src replaces default-src for scripts, so one created here without 'self' would shut
    // out scripts that default-src had allowed by origin.
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
    for (std::string_view h : assets.script_hashes) sources.emplace_back(h);
    for (const PageHash& h : page) sources.emplace_back(h.hash);
  }
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace drive::context
