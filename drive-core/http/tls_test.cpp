// TLS is verified: a server with a throwaway self-signed certificate is
// refused.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

#include "drive/http/http_transport.h"
#include "loopback.h"

namespace drive {
namespace {

// Deleters that let unique_ptr own OpenSSL objects, so early returns free them.
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
  void operator()(X509* c) const { X509_free(c); }
};
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// Generates a fresh P-256 key, or returns null if a step fails. The group must be set between
// keygen_init and keygen.
std::unique_ptr<EVP_PKEY, FreeKey> make_key() {
  std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_group_name(ctx.get(), "P-256") <= 0 ||
      EVP_PKEY_keygen(ctx.get(), &key) <= 0) {
    return nullptr;
  }
  return std::unique_ptr<EVP_PKEY, FreeKey>(key);
}

// The certificate takes its own hold on the public key, so the caller still owns the key and needs
// it again for the server.
std::unique_ptr<X509, FreeCert> self_signed(EVP_PKEY* key) {
  std::unique_ptr<X509, FreeCert> cert(X509_new());
  if (!cert) return nullptr;
  // The field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  // Valid from now for 3600 seconds, so expiry is not what gets it refused.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const unsigned char cn[] = "127.0.0.1";
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0);
  // Issuer equal to subject, signed with its own key, makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  // Signing comes last because the signature covers the fields set above.
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

TEST(HttpTransportTls, SelfSignedCertificateIsOffline) {
  auto key = make_key();
  ASSERT_TRUE(key);
  auto cert = self_signed(key.get());
  ASSERT_TRUE(cert);
  testing::Loopback<httplib::SSLServer> server(
      [](httplib::SSLServer& s) {
        s.Get("/agent", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
      },
      cert.get(), key.get());
  // A server that rejected its certificate or key would make the request fail for another reason.
  ASSERT_TRUE(server.server().is_valid());

  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport);
  auto r = transport->send(Request::make(Method::Get, server.url("/agent")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Offline));
  // Refused for its certificate, not for want of a server.
  EXPECT_NE(r.error().text().find("certificate"), std::string::npos) << r.error();
  // The handshake fails before any HTTP request is sent, so the handler that counts requests never
  // runs.
  EXPECT_EQ(server.requests(), 0u);
}

}  // namespace
}  // namespace drive
