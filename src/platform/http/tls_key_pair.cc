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
#include <string>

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

// Reads at most `limit` bytes straight into `into`, so no copy of a key is left behind; a longer
// file (a device such as /dev/zero never ends) is refused rather than read on.
Expected<Ok, std::string> readFile(const std::string& path, std::size_t limit, std::string& into) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return unexpected(base::systemError("open", path, errno));
  into.resize(limit + 1);
  file.read(into.data(), static_cast<std::streamsize>(into.size()));
  if (file.bad())
    return unexpected(base::systemError("read", path, errno));
  const auto count = static_cast<std::size_t>(file.gcount());
  if (count > limit)
    return unexpected("read " + path + ": larger than " + std::to_string(limit) + " bytes");
  into.resize(count);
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

// Adds every CERTIFICATE block of `pem` to `chain` in order, other blocks skipped; `chain` owns
// what it holds also when a later block fails. Fails when none is there or one does not parse.
Expected<Ok, std::string> readChain(std::string_view pem, const std::string& name,
                                    std::vector<X509*>& chain) {
  auto blocks = pemBlocks(pem, name);
  if (!blocks)
    return unexpected(std::move(blocks.error()));
  for (const PemBlock& block : *blocks) {
    if (block.type != "CERTIFICATE")
      continue;
    const auto* der = reinterpret_cast<const unsigned char*>(block.der.bytes.data());
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(block.der.bytes.size()));
    if (certificate == nullptr) {
      ERR_clear_error();
      return unexpected("certificate " + std::to_string(chain.size() + 1) + " in " + name +
                        " does not parse");
    }
    chain.push_back(certificate);
  }
  if (chain.empty())
    return unexpected("no CERTIFICATE block in " + name);
  return Ok{};
}

// The first private-key block among `blocks`; fails when there is none or it is encrypted.
Expected<const PemBlock*, std::string> keyBlock(const std::vector<PemBlock>& blocks,
                                                const std::string& name) {
  const PemBlock* found = nullptr;
  bool sawCertificate = false;
  for (const PemBlock& block : blocks) {
    if (isPrivateKeyType(block.type)) {
      found = &block;
      break;
    }
    sawCertificate = sawCertificate || block.type == "CERTIFICATE";
  }
  if (found == nullptr) {
    if (sawCertificate)
      return unexpected(name + " holds a certificate where a private key was expected");
    return unexpected("no PRIVATE KEY block in " + name);
  }
  if (found->encryptedHeader || found->type == "ENCRYPTED PRIVATE KEY")
    return unexpected("the private key in " + name + " is encrypted; an unencrypted key is " +
                      "required");
  return found;
}

// Sets `key`, which the caller owns also on failure, to the key of the first private-key block
// of `pem`. Fails when there is none usable, or it does not parse or is of an unsupported type.
Expected<Ok, std::string> readKey(std::string_view pem, const std::string& name, EVP_PKEY*& key) {
  auto blocks = pemBlocks(pem, name);
  if (!blocks)
    return unexpected(std::move(blocks.error()));
  auto block = keyBlock(*blocks, name);
  if (!block)
    return unexpected(std::move(block.error()));
  // The block's type is only a hint: PKCS #8, PKCS #1 and SEC 1 are each recognised by content.
  const std::string& bytes = (*block)->der.bytes;
  const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
  key = d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(bytes.size()));
  ERR_clear_error();
  if (key == nullptr)
    return unexpected("the private key in " + name + " does not parse");
  const int type = EVP_PKEY_get_base_id(key);
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC && type != EVP_PKEY_ED25519)
    return unexpected("the private key in " + name + " is of an unsupported type (" +
                      EVP_PKEY_get0_type_name(key) + ")");
  return Ok{};
}

}  // namespace

TlsKeyPair::~TlsKeyPair() {
  for (X509* certificate : chain_)
    X509_free(certificate);
  EVP_PKEY_free(key_);
}

Expected<std::shared_ptr<const TlsKeyPair>, std::string> TlsKeyPair::load(
    const std::string& certificatePath, const std::string& keyPath, std::size_t fileLimit) {
  std::string certificatePem;
  if (auto read = readFile(certificatePath, fileLimit, certificatePem); !read)
    return unexpected(std::move(read.error()));
  SecretText keyPem;
  if (auto read = readFile(keyPath, fileLimit, keyPem.bytes); !read)
    return unexpected(std::move(read.error()));
  return fromPem(certificatePem, keyPem.bytes, certificatePath, keyPath);
}

Expected<std::shared_ptr<const TlsKeyPair>, std::string> TlsKeyPair::fromPem(
    std::string_view certificatePem, std::string_view keyPem, std::string_view certificateName,
    std::string_view keyName) {
  std::shared_ptr<TlsKeyPair> pair(new TlsKeyPair());
  const std::string certName(certificateName), keyFile(keyName);
  if (auto chain = readChain(certificatePem, certName, pair->chain_); !chain)
    return unexpected(std::move(chain.error()));
  if (auto key = readKey(keyPem, keyFile, pair->key_); !key)
    return unexpected(std::move(key.error()));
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
  // The chain is the file's and nothing else: left alone, OpenSSL would add to a lone
  // certificate the issuers it finds in the store that verifies servers.
  SSL_CTX_set_mode(context, SSL_MODE_NO_AUTO_CHAIN);
  SSL_CTX_clear_chain_certs(context);
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    if (SSL_CTX_add1_chain_cert(context, chain_[i]) != 1)
      return false;
  }
  return SSL_CTX_check_private_key(context) == 1;
}

}  // namespace platform::http
