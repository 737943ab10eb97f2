// Shared pieces of the transport interface: header lookup, deadlines and the trust store.
#include "platform/http/transport.h"

#include <openssl/x509.h>

#include <algorithm>

#include "platform/base/ascii.h"

namespace platform::http {

bool hasName(const Header& header, std::string_view name) {
  return base::equalsIgnoringCase(header.name, name);
}

const std::string* findHeader(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (hasName(header, name))
      return &header.value;
  }
  return nullptr;
}

std::optional<std::chrono::nanoseconds> Deadline::remaining(Clock::time_point now) const {
  if (!isSet())
    return std::nullopt;
  const std::int64_t elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (elapsed >= limit_)
    return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(limit_ - std::max<std::int64_t>(elapsed, 0));
}

bool Deadline::expired(Clock::time_point now) const {
  const auto left = remaining(now);
  return left && left->count() == 0;
}

TrustStore TrustStore::fromEnvironment(const base::Environment& environment) {
  // As OpenSSL's own defaults: each variable replaces its half of the system store. The
  // directory is searched by hash on demand, which is far cheaper than parsing a whole bundle.
  TrustStore trust;
  trust.caFile = environment.nonEmpty(X509_get_default_cert_file_env()).value_or("");
  trust.caDirectory = environment.nonEmpty(X509_get_default_cert_dir_env())
                          .value_or(std::string(X509_get_default_cert_dir()));
  return trust;
}

}  // namespace platform::http
