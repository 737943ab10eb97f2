// Hand-assembled ZIP archives for tests.
#include "platform/zip/zip_fixture.h"

#include <zlib.h>

#include "support/deflate.h"

namespace norvane::testing {
namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

// Writes the low byte first, as ZIP requires, and drops whatever lies above the field's width:
// 0x031E becomes the bytes 1E 03.
void put16(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 2; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put32(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Sizes {
  std::uint32_t crc;
  std::uint64_t size, compressedSize, offset;
};

// The field order is fixed: size, compressed size, then offset. A local header has no offset field
// to replace, so its extra leaves the offset out.
std::string zip64Extra(const Sizes& s, bool withOffset) {
  std::string extra;
  put16(extra, 0x0001);
  // Counts the bytes after the id and this length: two 8-byte values make 16, three make 24.
  put16(extra, withOffset ? 24 : 16);
  put64(extra, s.size);
  put64(extra, s.compressedSize);
  if (withOffset)
    put64(extra, s.offset);
  return extra;
}

// The fields shared by the local and the central header, from "version needed" to the lengths.
void putCommon(std::string& out, const FixtureEntry& e, const Sizes& s, std::size_t extraSize) {
  put16(out, e.zip64 ? 45 : 20);  // version needed
  put16(out, 0);                  // flags
  put16(out, e.method);
  put16(out, 0);     // time
  put16(out, 0x21);  // date: 1980-01-01
  put32(out, s.crc);
  // The headers put the compressed size before the uncompressed one, the reverse of the order in
  // zip64Extra.
  put32(out, e.zip64 ? kMax32 : s.compressedSize);
  put32(out, e.zip64 ? kMax32 : s.size);
  put16(out, e.name.size());
  put16(out, extraSize);
}

}  // namespace

std::string buildZip(const std::vector<FixtureEntry>& entries, EndRecord end) {
  std::string archive, directory;
  for (const auto& e : entries) {
    const std::string stored = e.method == 8 ? deflateRaw(e.data) : e.data;
    // The checksum covers the uncompressed content, so it is taken from `data` and not from
    // `stored`.
    const auto realCrc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // archive.size() is read before this entry's local header is appended, which makes it that
    // header's offset: 0 for the first entry. The compressed size has no override, so it matches
    // the bytes really written even when the CRC or size is falsified.
    const Sizes s{e.recordedCrc.value_or(realCrc), e.recordedSize.value_or(e.data.size()),
                  stored.size(), archive.size()};

    const std::string localExtra = e.zip64 ? zip64Extra(s, false) : "";
    put32(archive, 0x04034b50);
    putCommon(archive, e, s, localExtra.size());
    archive += e.name + localExtra + stored;

    const std::string centralExtra = e.zip64 ? zip64Extra(s, true) : "";
    put32(directory, 0x02014b50);
    put16(directory, 0x031E);  // made by: Unix, 3.0
    putCommon(directory, e, s, centralExtra.size());
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // The upper 16 bits hold the Unix mode, here a regular file with permissions 0644.
    put32(directory, 0100644u << 16);
    put32(directory, e.zip64 ? kMax32 : s.offset);
    directory += e.name + centralExtra;
  }
  // Must be read before the directory is appended, while the archive's length is still the
  // directory's start.
  const std::uint64_t directoryOffset = archive.size();
  archive += directory;
  const bool big = end == EndRecord::zip64;
  if (big) {
    const std::uint64_t recordOffset = archive.size();
    put32(archive, 0x06064b50);
    // The record's size without the signature and this field itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(archive, 44);
    put16(archive, 45);
    put16(archive, 45);
    put32(archive, 0);
    put32(archive, 0);
    put64(archive, entries.size());
    put64(archive, entries.size());
    put64(archive, directory.size());
    put64(archive, directoryOffset);
    // The locator, which has to stand directly before the classic end record, because readers step
    // back from there to find it and then follow recordOffset.
    put32(archive, 0x07064b50);
    put32(archive, 0);
    put64(archive, recordOffset);
    put32(archive, 1);
  }
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  // In the ZIP64 form the counts, size and offset all hold their maximum, even where the real
  // values would fit, which sends the reader to the ZIP64 record.
  put16(archive, big ? 0xFFFF : entries.size());
  put16(archive, big ? 0xFFFF : entries.size());
  put32(archive, big ? kMax32 : directory.size());
  put32(archive, big ? kMax32 : directoryOffset);
  put16(archive, 0);
  return archive;
}

}  // namespace norvane::testing
