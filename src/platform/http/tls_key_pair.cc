// Client key pair loading. PEM blocks are walked one by one so that other block types can be
// skipped and the error says which file held what.
#include "platform/http/tls_key_pair.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/system_error.h"

namespace platform::http {
namespace {

// Wipes the bytes of a key before they are freed.
struct SecretText {
  std::string bytes;
  ~SecretText() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct PemBlock {
  std::string type;
  bool encryptedHeader = false;
  SecretText der;  // any block of a key file may be the key
};

Expected<Ok, std::string> readFile(const std::string& path, std::string& into) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return unexpected(base::systemError("open", path, errno));
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad())
    return unexpected(base::systemError("read", path, errno));
  into = std::move(contents).str();
  return Ok{};
}

// The PEM blocks of `text` in order; fails when a block is malformed.
Expected<std::vector<PemBlock>, std::string> pemBlocks(std::string_view text,
                                                       std::string_view name) {
  std::vector<PemBlock> blocks;
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  for (;;) {
    char* type = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio, &type, &header, &data, &length) != 1) {
      const unsigned long error = ERR_peek_last_error();
      ERR_clear_error();
      BIO_free(bio);
      if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE)
        return blocks;
      return unexpected("malformed PEM data in " + std::string(name));
    }
    PemBlock block;
    block.type = type;
    block.encryptedHeader = std::strstr(header, "ENCRYPTED") != nullptr;
    block.der.bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    OPENSSL_free(type);
    OPENSSL_free(header);
    OPENSSL_clear_free(data, static_cast<std::size_t>(length));
    blocks.push_back(std::move(block));
  }
}

bool isPrivateKeyType(std::string_view type) {
  return type == "PRIVATE KEY" || type.ends_with(" PRIVATE KEY");
}

}  // namespace

TlsKeyPair::~TlsKeyPair() {
  for (X509* certificate : chain_)
    X509_free(certificate);
  EVP_PKEY_free(key_);
}

Expected<std::shared_ptr<const TlsKeyPair>, std::string> TlsKeyPair::load(
    const std::string& certificatePath, const std::string& keyPath) {
  std::string certificatePem;
  if (auto read = readFile(certificatePath, certificatePem); !read)
    return unexpected(std::move(read.error()));
  SecretText keyPem;
  if (auto read = readFile(keyPath, keyPem.bytes); !read)
    return unexpected(std::move(read.error()));
  return fromPem(certificatePem, keyPem.bytes, certificatePath, keyPath);
}

Expected<std::shared_ptr<const TlsKeyPair>, std::string> TlsKeyPair::fromPem(
    std::string_view certificatePem, std::string_view keyPem, std::string_view certificateName,
    std::string_view keyName) {
  std::shared_ptr<TlsKeyPair> pair(new TlsKeyPair());
  const std::string certName(certificateName), keyFile(keyName);

  auto certBlocks = pemBlocks(certificatePem, certName);
  if (!certBlocks)
    return unexpected(std::move(certBlocks.error()));
  for (const PemBlock& block : *certBlocks) {
    if (block.type != "CERTIFICATE")
      continue;
    const auto* der = reinterpret_cast<const unsigned char*>(block.der.bytes.data());
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(block.der.bytes.size()));
    if (certificate == nullptr) {
      ERR_clear_error();
      return unexpected("certificate " + std::to_string(pair->chain_.size() + 1) + " in " +
                        certName + " does not parse");
    }
    pair->chain_.push_back(certificate);
  }
  if (pair->chain_.empty())
    return unexpected("no CERTIFICATE block in " + certName);

  auto keyBlocks = pemBlocks(keyPem, keyFile);
  if (!keyBlocks)
    return unexpected(std::move(keyBlocks.error()));
  const PemBlock* keyBlock = nullptr;
  bool sawCertificate = false;
  for (const PemBlock& block : *keyBlocks) {
    if (isPrivateKeyType(block.type)) {
      keyBlock = &block;
      break;
    }
    sawCertificate = sawCertificate || block.type == "CERTIFICATE";
  }
  if (keyBlock == nullptr) {
    if (sawCertificate)
      return unexpected(keyFile + " holds a certificate where a private key was expected");
    return unexpected("no PRIVATE KEY block in " + keyFile);
  }
  if (keyBlock->encryptedHeader || keyBlock->type == "ENCRYPTED PRIVATE KEY")
    return unexpected("the private key in " + keyFile + " is encrypted; an unencrypted key is " +
                      "required");
  // The block's type is only a hint: PKCS #8, PKCS #1 and SEC 1 are each recognised by content.
  const auto* der = reinterpret_cast<const unsigned char*>(keyBlock->der.bytes.data());
  pair->key_ = d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(keyBlock->der.bytes.size()));
  ERR_clear_error();
  if (pair->key_ == nullptr)
    return unexpected("the private key in " + keyFile + " does not parse");
  const int type = EVP_PKEY_get_base_id(pair->key_);
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC && type != EVP_PKEY_ED25519)
    return unexpected("the private key in " + keyFile + " is of an unsupported type (" +
                      EVP_PKEY_get0_type_name(pair->key_) + ")");
  if (EVP_PKEY_eq(X509_get0_pubkey(pair->chain_.front()), pair->key_) != 1) {
    ERR_clear_error();
    return unexpected("the private key in " + keyFile + " does not match the certificate in " +
                      certName);
  }
  return std::shared_ptr<const TlsKeyPair>(std::move(pair));
}

bool TlsKeyPair::installInto(SSL_CTX* context) const {
  if (SSL_CTX_use_certificate(context, chain_.front()) != 1 ||
      SSL_CTX_use_PrivateKey(context, key_) != 1)
    return false;
  SSL_CTX_clear_chain_certs(context);
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    if (SSL_CTX_add1_chain_cert(context, chain_[i]) != 1)
      return false;
  }
  return SSL_CTX_check_private_key(context) == 1;
}

}  // namespace platform::http
