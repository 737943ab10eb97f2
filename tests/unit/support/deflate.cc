// Test payloads compressed with zlib in one call.
#include "support/deflate.h"

#include <zlib.h>

namespace norvane::testing {
namespace {

// `windowBits` picks the framing as deflateInit2 reads it: 31 gzip, -15 raw.
std::string compress(const std::string& data, int level, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string gzip(const std::string& text) {
  return compress(text, Z_DEFAULT_COMPRESSION, 31);
}

std::string deflateRaw(const std::string& data) {
  return compress(data, Z_BEST_COMPRESSION, -15);
}

}  // namespace norvane::testing
