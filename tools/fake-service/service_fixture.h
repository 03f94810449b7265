// Test fixture: an in-process service with the standard account seeded and
// a raw HTTP client speaking to it, plus small helpers for the calls most
// tests need. Tests only.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "drive/core/json.h"
#include "fake_service/service.h"

namespace drive::fake::testing {

struct Exchange {
  int status = 0;  // 0: the exchange failed
  json::Json body;
  std::string raw;
  std::string code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // API calls with the seeded access token (or `token` when given).
  Exchange get(const std::string& path, std::optional<std::string> token = std::nullopt);
  Exchange post(const std::string& path, const json::Json& body, std::optional<std::string> token = std::nullopt);
  Exchange patch(const std::string& path, const json::Json& body, std::optional<std::string> token = std::nullopt);
  Exchange put(const std::string& path, const json::Json& body, std::optional<std::string> token = std::nullopt);
  Exchange del(const std::string& path, std::optional<std::string> token = std::nullopt);
  // Gateway calls with a transfer token.
  Exchange put_block(const NamespaceId& ns, const std::string& hash, const std::string& bytes, const std::string& token);
  Exchange get_block(const NamespaceId& ns, const std::string& hash, const std::string& token);

  std::string drive_path(const NamespaceId& ns) const { return "/v1/namespaces/" + ns.to_string(); }
  json::Json new_folder(const NamespaceId& ns, const NodeId& parent, const std::string& name);
  // Plan, upload what is missing (blocks of `block_size`), commit; the commit's answer.
  Exchange upload(const NamespaceId& ns, const NodeId& id, const NodeId& parent, const std::string& name,
                const std::string& content, std::optional<RevisionId> base = std::nullopt,
                RevisionId revision = RevisionId(), std::size_t block_size = 4);

  // What SetUp starts the service with; a fixture may change it first.
  Options options;
  std::unique_ptr<FakeService> service;
  SeededAccount seeded;
  std::unique_ptr<httplib::Client> client;
  // The block gateway's client: `client` itself unless the gateway has a port of its own.
  httplib::Client* gateway = nullptr;
  std::unique_ptr<httplib::Client> own_gateway;
};

}  // namespace drive::fake::testing
