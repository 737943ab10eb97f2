// Deflate-compressed test payloads: a gzip member for HTTP bodies, raw deflate for ZIP entries.
#pragma once

#include <string>

namespace norvane::testing {

// `text` as one gzip member at zlib's default level.
std::string gzip(const std::string& text);

// `data` compressed with raw deflate (no header or trailer) at the best level.
std::string deflateRaw(const std::string& data);

}  // namespace norvane::testing
