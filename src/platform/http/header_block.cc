// The HTTP/2 header block bound, reckoned as nghttp2 does before it sends a HEADERS frame.
#include "platform/http/header_block.h"

#include <string>

namespace platform::http {
namespace {

// Bytes of an HPACK integer with a 7-bit prefix.
std::size_t integerLength(std::size_t value) {
  constexpr std::size_t kPrefixMax = 127;
  if (value < kPrefixMax)
    return 1;
  std::size_t length = 2;
  for (value -= kPrefixMax; value >= 128; value >>= 7)
    ++length;
  return length;
}

std::size_t fieldBound(std::size_t nameLength, std::size_t valueLength) {
  return 1 + integerLength(nameLength) + nameLength + integerLength(valueLength) + valueLength;
}

// The request target: what follows the authority of the URL, "/" at least.
std::size_t pathLength(const Url& url) {
  const std::size_t scheme = url.text.find("://");
  const std::size_t path = url.text.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? 1 : url.text.size() - path;
}

}  // namespace

std::size_t http2HeaderBlockBound(const Request& request, std::string_view userAgent) {
  constexpr std::size_t kTableSizeUpdates = 12;
  std::size_t bound = kTableSizeUpdates;
  bound += fieldBound(7, request.method.size());  // :method
  bound += fieldBound(5, pathLength(request.url));
  bound += fieldBound(7, request.url.scheme.size());
  // :authority, the host with its port (and brackets, for IPv6) at most.
  bound += fieldBound(10, request.url.host.size() + 2 + 6);
  if (!userAgent.empty())
    bound += fieldBound(10, userAgent.size());
  bound += fieldBound(15, 4);  // accept-encoding: gzip
  if (request.body)
    bound += fieldBound(14, std::to_string(request.body->size()).size());
  for (const Header& header : request.headers)
    bound += fieldBound(header.name.size(), header.value.size());
  return bound;
}

}  // namespace platform::http
