#include "platform/http/tls_key_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_pki.h"

namespace platform::http {
namespace {

using norvane::testing::KeyEncoding;
using norvane::testing::KeyKind;
using norvane::testing::TestIdentity;

const TestIdentity& ca() {
  static const TestIdentity identity = TestIdentity::certificateAuthority("Test Root");
  return identity;
}

TEST(TlsKeyPairTest, LoadsEveryKeyFormAndTheWholeChain) {
  const TestIdentity intermediate = ca().issue("Test Intermediate", {}, KeyKind::ec, true);
  struct Case {
    KeyKind kind;
    KeyEncoding encoding;
  } cases[] = {
      {KeyKind::rsa, KeyEncoding::pkcs8},     {KeyKind::rsa, KeyEncoding::traditional},
      {KeyKind::ec, KeyEncoding::pkcs8},      {KeyKind::ec, KeyEncoding::traditional},
      {KeyKind::ed25519, KeyEncoding::pkcs8},
  };
  for (const auto& c : cases) {
    const TestIdentity device = intermediate.issue("device-1", {}, c.kind);
    // Other blocks before, between and after are skipped.
    const std::string chain =
        "junk\n" + device.certificatePem() + ca().keyPem() + intermediate.certificatePem();
    // As `openssl ecparam -genkey` writes it: the curve's parameters before the key.
    const std::string key =
        "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n" +
        device.keyPem(c.encoding) + ca().keyPem();
    auto pair = TlsKeyPair::fromPem(chain, key);
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(norvane::testing::presentedChain(**pair),
              (std::vector<std::string>{"device-1", "Test Intermediate"}));
  }
}

TEST(TlsKeyPairTest, RefusesWhatCannotBePresented) {
  const TestIdentity device = ca().issue("device-1");
  const TestIdentity other = ca().issue("device-2", {}, KeyKind::rsa);
  const std::string keyPem = device.keyPem();
  struct Case {
    std::string certificate, key, error;
  } cases[] = {
      {"", keyPem, "no CERTIFICATE block in cert.pem"},
      {keyPem, keyPem, "no CERTIFICATE block in cert.pem"},
      {device.certificatePem(), "", "no PRIVATE KEY block in key.pem"},
      {device.certificatePem(), device.certificatePem(),
       "key.pem holds a certificate where a private key was expected"},
      {device.certificatePem(), device.keyPem(KeyEncoding::encrypted),
       "the private key in key.pem is encrypted; an unencrypted key is required"},
      {device.certificatePem(), other.keyPem(),
       "the private key in key.pem does not match the certificate in cert.pem"},
      {device.certificatePem(), ca().keyPem(),
       "the private key in key.pem does not match the certificate in cert.pem"},
      {device.certificatePem(), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
       "the private key in key.pem does not parse"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", keyPem,
       "certificate 1 in cert.pem does not parse"},
  };
  for (const auto& c : cases) {
    auto pair = TlsKeyPair::fromPem(c.certificate, c.key, "cert.pem", "key.pem");
    ASSERT_FALSE(pair) << c.error;
    EXPECT_EQ(pair.error(), c.error);
  }
}

TEST(TlsKeyPairTest, NamesTheFileThatCannotBeRead) {
  norvane::testing::TempDir dir;
  const TestIdentity device = ca().issue("device-1");
  const std::string cert = dir.write("cert.pem", device.certificatePem());
  const std::string key = dir.write("key.pem", device.keyPem());
  const std::size_t limit = std::max(device.certificatePem().size(), device.keyPem().size());
  ASSERT_TRUE(TlsKeyPair::load(cert, key, limit));
  EXPECT_EQ(TlsKeyPair::load(cert, dir.path() / "missing.pem", limit).error(),
            "open " + (dir.path() / "missing.pem").string() + ": No such file or directory");
  // Swapped files: the certificate file holds no certificate.
  // NOLINTNEXTLINE(readability-suspicious-call-argument): swapped on purpose
  EXPECT_EQ(TlsKeyPair::load(key, cert, limit).error(), "no CERTIFICATE block in " + key);
  // A file one byte over the limit, and one that never ends, are refused unread.
  EXPECT_EQ(TlsKeyPair::load(cert, key, limit - 1).error(),
            "read " + (device.certificatePem().size() == limit ? cert : key) + ": larger than " +
                std::to_string(limit - 1) + " bytes");
  EXPECT_EQ(TlsKeyPair::load("/dev/zero", key, limit).error(),
            "read /dev/zero: larger than " + std::to_string(limit) + " bytes");
}

}  // namespace
}  // namespace platform::http
