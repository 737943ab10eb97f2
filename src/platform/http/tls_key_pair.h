// A client certificate chain and its private key, loaded from PEM files with OpenSSL.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace platform::http {

class TlsKeyPair {
 public:
  // Reads the certificate file, then the key file. The chain is every CERTIFICATE block of the
  // certificate file in order, leaf first (other blocks skipped, at least one required); the key
  // is the first private-key block of the key file (PKCS #8 with RSA, EC or Ed25519, PKCS #1
  // RSA or SEC 1 EC; earlier blocks of other types skipped), unencrypted, matching the leaf.
  // Fails with a description that names the file but never shows key material, also for a file
  // longer than `fileLimit` bytes ("read <path>: larger than <limit> bytes").
  static Expected<std::shared_ptr<const TlsKeyPair>, std::string> load(
      const std::string& certificatePath, const std::string& keyPath, std::size_t fileLimit);

  // The same from PEM texts; `certificateName` and `keyName` stand for the files in messages.
  static Expected<std::shared_ptr<const TlsKeyPair>, std::string> fromPem(
      std::string_view certificatePem, std::string_view keyPem,
      std::string_view certificateName = "certificate", std::string_view keyName = "key");

  TlsKeyPair(const TlsKeyPair&) = delete;
  TlsKeyPair& operator=(const TlsKeyPair&) = delete;
  ~TlsKeyPair();

  // Makes `context` present this chain, exactly as loaded, and key; false when OpenSSL refuses
  // them.
  bool installInto(SSL_CTX* context) const;

 private:
  TlsKeyPair() = default;
  std::vector<X509*> chain_;
  EVP_PKEY* key_ = nullptr;
};

}  // namespace platform::http
