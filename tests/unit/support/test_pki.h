// Certificates and keys made at test time: a CA, server and client identities, PEM texts, and a
// temporary directory to put them in.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace platform::http {
class TlsKeyPair;
}

namespace norvane::testing {

enum class KeyKind { rsa, ec, ed25519 };
enum class KeyEncoding {
  pkcs8,        // "PRIVATE KEY"
  traditional,  // "RSA PRIVATE KEY" (PKCS #1) or "EC PRIVATE KEY" (SEC 1)
  encrypted,    // "ENCRYPTED PRIVATE KEY", password "secret"
};

class TestIdentity {
 public:
  static TestIdentity certificateAuthority(const std::string& name);

  // A certificate for `commonName` signed by this identity, with DNS names (and 127.0.0.1).
  TestIdentity issue(const std::string& commonName, const std::vector<std::string>& dnsNames = {},
                     KeyKind kind = KeyKind::ec, bool isCa = false) const;

  std::string certificatePem() const;
  std::string keyPem(KeyEncoding encoding = KeyEncoding::pkcs8) const;
  X509* certificate() const { return certificate_.get(); }
  EVP_PKEY* key() const { return key_.get(); }

 private:
  std::shared_ptr<X509> certificate_;
  std::shared_ptr<EVP_PKEY> key_;
};

// The common name in a certificate's subject.
std::string commonName(X509* certificate);

// The common names of the chain a TLS context presents once `pair` is installed in it, leaf
// first; empty when the context refuses the pair.
std::vector<std::string> presentedChain(const platform::http::TlsKeyPair& pair);

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `contents` to the file `name` in the directory and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;

 private:
  std::filesystem::path path_;
};

}  // namespace norvane::testing
