/*
 * Holds what the API calls share: turning a refused answer into an Error, escaping text for URLs
 * and trimming the base URL. problem() reads the body through read_problem(), which gives an empty
 * Problem for anything unreadable instead of failing. The error code then comes from the body,
 * else from the status table, else it is "error".
 */
#include "drive/remote/api_frame.h"

#include <array>

#include "drive/core/http_error.h"

namespace drive::api {

namespace {

struct StatusName {
  std::uint16_t status;
  std::string_view name;
};

// A status without a row, such as 405, ends up as "error". The array size and the count in
// api_frame_test.cpp must follow when a row is added.
constexpr std::array<StatusName, 20> kStatusNames{{
    {400, "bad_request"},       {401, "unauthorized"},
    {402, "payment_required"},  {403, "forbidden"},
    {404, "not_found"},         {408, "request_timeout"},
    {409, "conflict"},          {410, "gone"},
    {412, "precondition_failed"}, {413, "payload_too_large"},
    {415, "unsupported_media_type"}, {422, "unprocessable_entity"},
    {423, "locked"},            {426, "upgrade_required"},
    {429, "too_many_requests"}, {500, "internal_server_error"},
    {502, "bad_gateway"},       {503, "service_unavailable"},
    {504, "gateway_timeout"},   {507, "insufficient_storage"},
}};

Problem read_problem_value(const drive::json::Json& value) {
  drive::json::Object o(value, "struct Problem");
  Problem p;
  p.code = o.opt<std::string>("code");
  p.detail = o.opt<std::string>("detail");
  // A "current" that cannot be read spoils the whole Problem, so a good code beside it is lost as
  // well.
  if (auto node = o.opt<ApiNode>("current")) p.current = RemoteNode::from(std::move(*node));
  return p;
}

}  // namespace

Problem read_problem(std::string_view body) {
  auto parsed = drive::json::parse(body);
  if (!parsed) return {};
  auto problem = drive::json::guard([&] { return read_problem_value(*parsed); });
  if (!problem) return {};
  return std::move(problem).value();
}

std::optional<std::string_view> status_name(std::uint16_t status) {
  for (const auto& entry : kStatusNames)
    if (entry.status == status) return entry.name;
  return std::nullopt;
}

Error problem(std::uint16_t status, std::string_view body) {
  Problem p = read_problem(body);
  HttpError e;
  e.status = status;
  // A code that is present but empty counts as missing.
  if (p.code && !p.code->empty()) {
    e.code = std::move(*p.code);
  } else if (auto name = status_name(status)) {
    e.code = std::string(*name);
  } else {
    e.code = "error";
  }
  e.detail = p.detail.value_or("");
  e.current = std::move(p.current);
  return Error::http(std::move(e));
}

std::string urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative, and shifting them would index outside
    // kHex. As unsigned, 0xC3 splits into 12 and 3 and gives %C3.
    auto byte = static_cast<unsigned char>(c);
    bool keep = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == '_' ||
                byte == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string trim_base(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

}  // namespace drive::api

