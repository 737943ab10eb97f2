// Marking structure 64 bytes at a time: a block's quotes, backslashes and structural bytes become
// bit masks, by vector compares where the processor has them, and plain bit arithmetic then
// removes whatever lies inside strings. Only the compares differ between the scan widths.
#include "platform/json/structural_index.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::json {
namespace {

struct Bytes {
  std::uint64_t quotes = 0, backslashes = 0, structure = 0, brackets = 0;
};

using Carry = StructuralIndex::Carry;

// Outside strings, compact text holds no 'y', 'Y', '_' or DEL: the bytes that differ from '{'
// only in the bits 0x26 are exactly the four brackets there.
constexpr unsigned char kBracketBits = 0x26;
constexpr unsigned char kBracketValue = 0x7F;

constexpr int kLastBit = static_cast<int>(kIndexBlock) - 1;

bool isOpen(char c) {
  return c == '{' || c == '[';
}
bool isClose(char c) {
  return c == '}' || c == ']';
}

Bytes classifyBytes(const char* block) {
  Bytes bytes;
  for (unsigned i = 0; i < kIndexBlock; ++i) {
    const char c = block[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    const bool bracket = isOpen(c) || isClose(c);
    bytes.quotes |= c == '"' ? bit : 0;
    bytes.backslashes |= c == '\\' ? bit : 0;
    bytes.brackets |= bracket ? bit : 0;
    bytes.structure |= bracket || c == ',' || c == ':' ? bit : 0;
  }
  return bytes;
}

#if defined(__x86_64__)

std::uint64_t maskBits(int mask, unsigned shift) {
  return std::uint64_t{static_cast<std::uint32_t>(mask)} << shift;
}

[[gnu::always_inline]] inline Bytes classifySse2(const char* block) {
  Bytes bytes;
#pragma GCC unroll 4
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::size_t{16} * part));
    const __m128i brackets = _mm_cmpeq_epi8(_mm_or_si128(chunk, _mm_set1_epi8(kBracketBits)),
                                            _mm_set1_epi8(kBracketValue));
    const __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')),
                                            _mm_cmpeq_epi8(chunk, _mm_set1_epi8(':')));
    const unsigned shift = 16 * part;
    bytes.quotes |= maskBits(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'))), shift);
    bytes.backslashes |=
        maskBits(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))), shift);
    bytes.brackets |= maskBits(_mm_movemask_epi8(brackets), shift);
    bytes.structure |= maskBits(_mm_movemask_epi8(_mm_or_si128(brackets, separators)), shift);
  }
  return bytes;
}

[[gnu::target("avx2"), gnu::always_inline]] inline Bytes classifyAvx2(const char* block) {
  Bytes bytes;
#pragma GCC unroll 2
  for (unsigned part = 0; part < 2; ++part) {
    const __m256i chunk =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + std::size_t{32} * part));
    const __m256i brackets = _mm256_cmpeq_epi8(
        _mm256_or_si256(chunk, _mm256_set1_epi8(kBracketBits)), _mm256_set1_epi8(kBracketValue));
    const __m256i separators = _mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(',')),
                                               _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(':')));
    const unsigned shift = 32 * part;
    bytes.quotes |=
        maskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('"'))), shift);
    bytes.backslashes |=
        maskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\\'))), shift);
    bytes.brackets |= maskBits(_mm256_movemask_epi8(brackets), shift);
    bytes.structure |= maskBits(_mm256_movemask_epi8(_mm256_or_si256(brackets, separators)), shift);
  }
  return bytes;
}

#endif

// Each bit set from itself up to the next one set, exclusive: the bytes from an opening quote up
// to its closing one.
std::uint64_t prefixXor(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

#if defined(__x86_64__)
// The same as one carry-less multiplication by all ones.
[[gnu::target("pclmul"), gnu::always_inline]] inline std::uint64_t prefixXorClmul(
    std::uint64_t bits) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}
#endif

// The bytes that a backslash before them escapes. A backslash that is itself escaped escapes
// nothing, so a run of them escapes every second byte. Backslashes are rare: one at a time.
std::uint64_t escapedBytes(std::uint64_t backslashes, Carry& carry) {
  std::uint64_t escaped = carry.escapedFirst;
  carry.escapedFirst = 0;
  backslashes &= ~escaped;
  while (backslashes != 0) {
    const int at = __builtin_ctzll(backslashes);
    if (at == kLastBit) {
      carry.escapedFirst = 1;
      break;
    }
    escaped |= std::uint64_t{2} << at;
    backslashes &= ~(std::uint64_t{3} << at);
  }
  return escaped;
}

// `structure` without both brackets of each empty pair; `adjacent` has a bit for each bracket
// followed by another.
std::uint64_t dropEmptyPairs(std::uint64_t structure, std::uint64_t adjacent, const char* block,
                             Carry& carry) {
  while (adjacent != 0) {
    const int at = __builtin_ctzll(adjacent);
    adjacent &= adjacent - 1;
    if (!isOpen(block[at]) || !isClose(block[at + 1]))
      continue;
    structure &= ~(std::uint64_t{1} << at);
    if (at == kLastBit)
      carry.droppedFirst = 1;
    else
      structure &= ~(std::uint64_t{2} << at);
  }
  return structure;
}

// The quotes that open or close a string: those no backslash escapes.
[[gnu::always_inline]] inline std::uint64_t stringQuotes(const Bytes& bytes, Carry& carry) {
  if ((bytes.backslashes | carry.escapedFirst) == 0)
    return bytes.quotes;
  return bytes.quotes & ~escapedBytes(bytes.backslashes, carry);
}

// The block's marks, given the bytes that lie inside strings as far as this block knows.
[[gnu::always_inline]] inline std::uint64_t structureOutside(const Bytes& bytes,
                                                             std::uint64_t inside,
                                                             const char* block, Carry& carry) {
  inside ^= carry.insideString;
  carry.insideString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
  std::uint64_t structure = bytes.structure & ~inside & ~carry.droppedFirst;
  carry.droppedFirst = 0;
  const std::uint64_t brackets = bytes.brackets & ~inside;
  // The last byte's neighbour lies in the next block: read it only when that byte is a bracket.
  std::uint64_t adjacent = brackets & (brackets >> 1);
  if ((brackets >> 63) != 0 && isClose(block[kIndexBlock]))
    adjacent |= std::uint64_t{1} << 63;
  if (adjacent != 0)
    structure = dropEmptyPairs(structure, adjacent, block, carry);
  return structure;
}

[[gnu::always_inline]] inline std::uint64_t resolve(const Bytes& bytes, const char* block,
                                                    Carry& carry) {
  return structureOutside(bytes, prefixXor(stringQuotes(bytes, carry)), block, carry);
}

// Each loop keeps the carry in a local, which the stores of marks cannot alias.
void markBytes(const char* text, std::size_t blocks, std::uint64_t* marks, Carry& carried) {
  Carry carry = carried;
  for (std::size_t k = 0; k < blocks; ++k, text += kIndexBlock)
    marks[k] = resolve(classifyBytes(text), text, carry);
  carried = carry;
}

#if defined(__x86_64__)

void markSse2(const char* text, std::size_t blocks, std::uint64_t* marks, Carry& carried) {
  Carry carry = carried;
  for (std::size_t k = 0; k < blocks; ++k, text += kIndexBlock)
    marks[k] = resolve(classifySse2(text), text, carry);
  carried = carry;
}

[[gnu::target("avx2,pclmul")]] void markAvx2(const char* text, std::size_t blocks,
                                             std::uint64_t* marks, Carry& carried) {
  Carry carry = carried;
  for (std::size_t k = 0; k < blocks; ++k, text += kIndexBlock) {
    const Bytes bytes = classifyAvx2(text);
    marks[k] = structureOutside(bytes, prefixXorClmul(stringQuotes(bytes, carry)), text, carry);
  }
  carried = carry;
}

#endif

}  // namespace

bool runs(ScanWidth width) {
  switch (width) {
#if defined(__x86_64__)
    case ScanWidth::bytes:
    case ScanWidth::sse2:  // part of x86-64 itself
      return true;
    case ScanWidth::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
#else
    case ScanWidth::bytes:
      return true;
    case ScanWidth::sse2:
    case ScanWidth::avx2:
      return false;
#endif
  }
  return false;
}

ScanWidth widestScan() {
  static const ScanWidth widest = runs(ScanWidth::avx2)   ? ScanWidth::avx2
                                  : runs(ScanWidth::sse2) ? ScanWidth::sse2
                                                          : ScanWidth::bytes;
  return widest;
}

void StructuralIndex::mark(const char* text, std::size_t blocks, std::uint64_t* marks) {
  switch (width_) {
#if defined(__x86_64__)
    case ScanWidth::avx2:
      markAvx2(text, blocks, marks, carry_);
      return;
    case ScanWidth::sse2:
      markSse2(text, blocks, marks, carry_);
      return;
#endif
    default:
      markBytes(text, blocks, marks, carry_);
      return;
  }
}

}  // namespace platform::json
