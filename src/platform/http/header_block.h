// How large a request's header block is in HTTP/2, for the request that can never be sent.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/http/transport.h"

namespace platform::http {

// The largest header block nghttp2, libcurl's HTTP/2 layer, sends (its default for
// nghttp2_option_set_max_send_header_block_length). A larger one is refused before it leaves,
// and libcurl takes that for a refused stream and tries again on new connections.
inline constexpr std::size_t kHttp2MaxHeaderBlock = 65536;

// The size nghttp2 reckons for `request`'s header block (nghttp2_hd_deflate_bound: every field
// a literal with a new name, plus room for two table-size updates): the pseudo-headers, the
// request's headers, `userAgent`, "accept-encoding: gzip" and, with a body, content-length.
// An estimate from above within a few bytes of libcurl's own field list.
std::size_t http2HeaderBlockBound(const Request& request, std::string_view userAgent);

}  // namespace platform::http
