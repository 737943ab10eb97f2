// Where the structure of compact JSON text lies, 64 bytes at a time: one bit for each '{', '}',
// '[', ']', ',' and ':' outside strings, found with vector compares where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::json {

// How many bytes one compare looks at: 1 on any processor, 16 with SSE2, 32 with AVX2.
enum class ScanWidth { bytes, sse2, avx2 };

// The widest scan this processor runs.
ScanWidth widestScan();

// Whether this processor runs `width`.
bool runs(ScanWidth width);

inline constexpr std::size_t kIndexBlock = 64;

// Marks the structural characters of compact text as write() makes it (every string closed,
// every escape whole), fed as consecutive runs of whole 64-byte blocks. The two brackets of an
// empty object or array are left unmarked: they are written as they stand.
class StructuralIndex {
 public:
  explicit StructuralIndex(ScanWidth width) : width_(width) {}

  // Fills marks[k] with the bits of the block at text + 64 * k, for k below `blocks`; bit i
  // stands for byte i. The byte after the last block must be readable: it tells whether a
  // bracket that ends the last block opens an empty pair.
  void mark(const char* text, std::size_t blocks, std::uint64_t* marks);

  // What crosses from one block to the next.
  struct Carry {
    std::uint64_t insideString = 0;  // all ones while the text so far ends inside a string
    std::uint64_t escapedFirst = 0;  // 1 when the next block's first byte is escaped
    std::uint64_t droppedFirst = 0;  // 1 when it closes an empty pair opened just before
  };

 private:
  ScanWidth width_;
  Carry carry_;
};

}  // namespace platform::json
