// The authorised exchange shared by every call to the API server, and the
// account calls.
#include "drive/remote/http_remote.h"

#include "drive/core/http_error.h"
#include "drive/remote/api_frame.h"
#include "drive/remote/session.h"

namespace drive {

namespace {

// Sends API calls with a bearer token and turns a 401 into either a sign-out or a single refresh
// and resend. The exchange overloads take a request builder or make one from a method and path,
// and hand back a Response whatever its status, apart from 401. The account calls then leave the
// status check and parsing to api::json. refused holds the decision on a first 401 and also serves
// the held long poll.
constexpr std::uint16_t kUnauthorized = 401;

// Reading the code through api::problem gives an empty body the code unauthorized, so a sign-out
// has a code to report.
std::string unauthorized_code(const Response& response) {
  Error e = api::problem(kUnauthorized, response.body);
  return e.http()->code;
}

}  // namespace

HttpRemote::HttpRemote(std::string base, std::shared_ptr<Transport> transport,
                     std::shared_ptr<Credentials> credentials)
    : base_(api::trim_base(base)),
      transport_(std::move(transport)),
      credentials_(std::move(credentials)) {}

HttpRemote HttpRemote::with_transport(std::string base, std::shared_ptr<Transport> transport,
                                    std::shared_ptr<Credentials> credentials) {
  return HttpRemote(std::move(base), std::move(transport), std::move(credentials));
}

// Succeeds with a fresh token to resend with, or fails with the error that ends the call. After a
// refresh any 401 means sign-out, which stops a refresh loop.
Result<std::string> HttpRemote::refused(const Response& response, const std::string& token, bool after_refresh) const {
  std::string code = unauthorized_code(response);
  if (after_refresh || api::is_sign_out_code(code)) return Error::signed_out(std::move(code));
  return credentials_->refresh(token);
}

Result<Response> HttpRemote::exchange(const Build& build) const {
  DRIVE_ASSIGN(std::string token, credentials_->access_token());
  DRIVE_ASSIGN(Request first, build());
  first.bearer(token);
  DRIVE_ASSIGN(Response response, transport_->send(std::move(first)));
  if (response.status != kUnauthorized) return response;
  DRIVE_ASSIGN(std::string fresh, refused(response, token, false));
  // The first request was moved into the transport, so it is built again.
  DRIVE_ASSIGN(Request again, build());
  again.bearer(fresh);
  DRIVE_ASSIGN(Response retried, transport_->send(std::move(again)));
  if (retried.status == kUnauthorized) return Error::signed_out(unauthorized_code(retried));
  return retried;
}

Result<Response> HttpRemote::exchange(Method method, const std::string& path) const {
  return exchange([&]() -> Result<Request> { return Request::make(method, url(path)); });
}

Result<Response> HttpRemote::exchange_json(Method method, const std::string& path,
                                          const json::Json& body) const {
  return exchange([&]() -> Result<Request> {
    Request r = Request::make(method, url(path));
    // An encoding failure leaves the builder as an error, and the exchange returns it without
    // sending.
    DRIVE_TRY(r.json(body));
    return r;
  });
}

Result<std::optional<ApiDevice>> HttpRemote::current_device() const {
  DRIVE_ASSIGN(Response response, exchange(Method::Get, "/v1/me/devices"));
  DRIVE_ASSIGN(ApiDeviceList list, api::json<ApiDeviceList>(std::move(response)));
  // With several devices marked current the first one wins; with none the result is an empty
  // optional, not an error.
  for (auto& device : list.items)
    if (device.current) return std::optional<ApiDevice>(std::move(device));
  return std::optional<ApiDevice>();
}

Result<std::vector<ApiNamespace>> HttpRemote::list_namespaces() const {
  DRIVE_ASSIGN(Response response, exchange(Method::Get, "/v1/namespaces"));
  return api::json<std::vector<ApiNamespace>>(std::move(response));
}

Result<std::vector<ApiOrganization>> HttpRemote::list_organizations() const {
  DRIVE_ASSIGN(Response response, exchange(Method::Get, "/v1/organizations"));
  return api::json<std::vector<ApiOrganization>>(std::move(response));
}

}  // namespace drive
