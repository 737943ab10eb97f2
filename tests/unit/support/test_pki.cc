// Test certificates with OpenSSL: small EC keys unless a test needs another kind.
#include "support/test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/http/tls_key_pair.h"

namespace norvane::testing {
namespace {

std::shared_ptr<EVP_PKEY> generateKey(KeyKind kind) {
  EVP_PKEY* key = nullptr;
  switch (kind) {
    case KeyKind::rsa:
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
      break;
    case KeyKind::ec:
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
    case KeyKind::ed25519:
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      break;
  }
  if (key == nullptr)
    throw std::runtime_error("key generation failed");
  return {key, EVP_PKEY_free};
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr)
    throw std::runtime_error("bad extension " + value);
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

std::shared_ptr<X509> makeCertificate(const std::string& name, EVP_PKEY* subjectKey,
                                      X509* issuerCertificate, EVP_PKEY* issuerKey, bool isCa,
                                      const std::vector<std::string>& dnsNames) {
  std::shared_ptr<X509> certificate(X509_new(), X509_free);
  X509* cert = certificate.get();
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, subjectKey);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509* issuer = issuerCertificate != nullptr ? issuerCertificate : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  addExtension(cert, issuer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
  addExtension(cert, issuer, NID_subject_key_identifier, "hash");
  if (isCa) {
    addExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    std::string names = "IP:127.0.0.1";
    for (const std::string& dns : dnsNames)
      names += ",DNS:" + dns;
    addExtension(cert, issuer, NID_subject_alt_name, names);
  }
  const EVP_MD* digest =
      EVP_PKEY_get_base_id(issuerKey) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
  if (X509_sign(cert, issuerKey, digest) <= 0)
    throw std::runtime_error("signing failed");
  return certificate;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

}  // namespace

TestIdentity TestIdentity::certificateAuthority(const std::string& name) {
  TestIdentity ca;
  ca.key_ = generateKey(KeyKind::ec);
  ca.certificate_ = makeCertificate(name, ca.key_.get(), nullptr, ca.key_.get(), true, {});
  return ca;
}

TestIdentity TestIdentity::issue(const std::string& name, const std::vector<std::string>& dnsNames,
                                 KeyKind kind, bool isCa) const {
  TestIdentity issued;
  issued.key_ = generateKey(kind);
  issued.certificate_ =
      makeCertificate(name, issued.key_.get(), certificate_.get(), key_.get(), isCa, dnsNames);
  return issued;
}

std::string TestIdentity::certificatePem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate_.get());
  return bioText(bio);
}

std::string TestIdentity::keyPem(KeyEncoding encoding) const {
  BIO* bio = BIO_new(BIO_s_mem());
  switch (encoding) {
    case KeyEncoding::pkcs8:
      PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyEncoding::traditional:
      PEM_write_bio_PrivateKey_traditional(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyEncoding::encrypted: {
      char password[] = "secret";
      PEM_write_bio_PKCS8PrivateKey(bio, key_.get(), EVP_aes_128_cbc(), password, 6, nullptr,
                                    nullptr);
      break;
    }
  }
  return bioText(bio);
}

std::string commonName(X509* certificate) {
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
  return name;
}

std::vector<std::string> presentedChain(const platform::http::TlsKeyPair& pair) {
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  &SSL_CTX_free);
  std::vector<std::string> names;
  if (!pair.installInto(context.get()))
    return names;
  names.push_back(commonName(SSL_CTX_get0_certificate(context.get())));
  STACK_OF(X509)* rest = nullptr;
  SSL_CTX_get0_chain_certs(context.get(), &rest);
  for (int i = 0; i < sk_X509_num(rest); ++i)
    names.push_back(commonName(sk_X509_value(rest, i)));
  return names;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "norvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << contents;
  return file.string();
}

}  // namespace norvane::testing
