/*
 * Builds ZIP archives in memory with buildZip and checks what ZipArchive lists, reads and refuses.
 * Most tests follow one path: the bytes go to ZipArchive::open, openEntry gives a reader for one
 * index, and next() hands out pieces until an empty one marks the end. Errors are compared by
 * exact text and by the step that raises them, so a check that moves from opening to reading
 * breaks a test. The bytes stay in a variable that outlives the archive, because next() can return
 * views straight into them.
 */
#include "platform/zip/reader.h"

#include <gtest/gtest.h>

#include "platform/deferred/archive_functions.h"
#include "platform/zip/zip_fixture.h"
#include "support/missing_tables.h"

namespace platform::zip {
namespace {

using norvane::testing::buildZip;
using norvane::testing::EndRecord;
using norvane::testing::FixtureEntry;

// The entry's whole data, read in small pieces so that every entry spans several reads.
Expected<std::string, std::string> readEntry(ZipArchive& archive, std::size_t index) {
  // The prefixes "open: " and "read: " record which step failed; the table of damaged entries
  // relies on them to tell an unsupported method from bad data.
  auto reader = archive.openEntry(index);
  if (!reader)
    return unexpected("open: " + reader.error());
  std::string data;
  char piece[7];
  while (true) {
    auto got = reader->next(piece);
    if (!got)
      return unexpected("read: " + got.error());
    // An empty piece is the end of the entry, so an empty entry ends on the first call. A failed
    // check comes as an error instead, and the data gathered so far is dropped.
    if (got->empty())
      return data;
    // The view may point into `piece`, which the next call can overwrite, so it is copied before
    // the loop goes on.
    data.append(*got);
  }
}

std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  text.resize(size);
  return text;
}

// The reader calls libzip and ISA-L only through the table it is given, or else the process's,
// whose load failure is the reader's failure.
TEST(ZipReaderTest, ReadsThroughTheTableItIsGivenOrTheProcesss) {
  const std::string bytes = buildZip({{.name = "a.txt", .data = sample(5000), .method = 8}});
  auto archive = ZipArchive::open(archive_table, bytes);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(readEntry(*archive, 0).value(), sample(5000));

  // While this object lives, the process's own table counts as failed to load. Opening without a
  // table then reports that failure, while opening with an explicit table still works.
  const testing::MissingArchiveTable missing;
  EXPECT_EQ(ZipArchive::open(bytes).error(), testing::kMissingTable);
  ASSERT_TRUE(ZipArchive::open(archive_table, bytes));
}

// Names come back byte for byte: parent steps, an empty name, bytes that are not UTF-8 and
// duplicates are neither cleaned up nor merged. Code that turns a name into a path has to do its
// own checking.
TEST(ZipReaderTest, ListsRawNamesInDirectoryOrder) {
  // The last name needs its explicit length of 8; built from the literal alone it would stop at
  // the NUL and become "nul".
  const std::vector<std::string> names = {"z.txt",
                                          "a/",
                                          "a/../b.txt",
                                          "../evil.txt",
                                          "a/../../evil.txt",
                                          "",
                                          ".",
                                          "caf\xE9.txt",
                                          "\xE2\x9C\x93",
                                          "same",
                                          "same",
                                          std::string("nul\0byte", 8)};
  std::vector<FixtureEntry> entries;
  for (const auto& name : names)
    entries.push_back({.name = name});
  const std::string bytes = buildZip(entries);
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive) << archive.error();
  std::vector<std::string> listed;
  for (const auto& entry : archive->entries())
    listed.push_back(entry.name);
  EXPECT_EQ(listed, names);
}

// Each kind is tried with content and, where it matters, without. The 200000 bytes of `big` take
// at least 28572 calls at 7 bytes a piece, so inflating has to carry its state across many reads.
TEST(ZipReaderTest, ReadsStoredDeflatedDirectoryAndZip64Entries) {
  const std::string big = sample(200000);
  struct Case {
    std::string label;
    std::vector<FixtureEntry> entries;
    EndRecord end;
    std::string expected;
  } cases[] = {
      {"stored",
       {{.name = "a.pem", .data = "-----BEGIN-----\n"}},
       EndRecord::classic,
       "-----BEGIN-----\n"},
      {"deflated", {{.name = "big.txt", .data = big, .method = 8}}, EndRecord::classic, big},
      {"empty stored", {{.name = "e"}}, EndRecord::classic, ""},
      {"empty deflated", {{.name = "e", .method = 8}}, EndRecord::classic, ""},
      {"directory", {{.name = "sub/"}}, EndRecord::classic, ""},
      {"directory deflated", {{.name = "sub/", .method = 8}}, EndRecord::classic, ""},
      {"zip64 stored",
       {{.name = "z", .data = "zip64 data", .zip64 = true}},
       EndRecord::zip64,
       "zip64 data"},
      {"zip64 deflated",
       {{.name = "z", .data = big, .method = 8, .zip64 = true}},
       EndRecord::zip64,
       big},
  };
  for (const auto& c : cases) {
    const std::string bytes = buildZip(c.entries, c.end);
    auto archive = ZipArchive::open(bytes);
    ASSERT_TRUE(archive) << c.label << ": " << archive.error();
    ASSERT_EQ(archive->entries().size(), 1u) << c.label;
    auto data = readEntry(*archive, 0);
    ASSERT_TRUE(data) << c.label << ": " << data.error();
    EXPECT_EQ(*data, c.expected) << c.label;
  }
}

// Each entry is wrong in one respect that the headers alone may not reveal. A recorded CRC of 0 is
// compared like any other value, not taken as "unknown". In "recorded empty" both the CRC and the
// size fit an empty entry, so the surplus data itself has to raise the error.
TEST(ZipReaderTest, RefusesDamagedOrUnsupportedEntries) {
  struct Case {
    std::string label;
    FixtureEntry entry;
    std::string error;
  } cases[] = {
      {"crc stored", {.name = "a", .data = "abc", .recordedCrc = 1}, "read: CRC error"},
      {"crc deflated",
       {.name = "a", .data = sample(5000), .method = 8, .recordedCrc = 1},
       "read: CRC error"},
      {"crc zero", {.name = "a", .data = "abc", .recordedCrc = 0}, "read: CRC error"},
      {"longer than recorded",
       {.name = "a", .data = "abcdef", .recordedSize = 3},
       "read: entry is longer than its recorded size"},
      {"shorter than recorded",
       {.name = "a", .data = "abc", .recordedSize = 6},
       "read: Zip archive inconsistent"},
      {"deflated longer",
       {.name = "a", .data = sample(5000), .method = 8, .recordedSize = 10},
       "read: entry is longer than its recorded size"},
      {"deflated shorter",
       {.name = "a", .data = sample(5000), .method = 8, .recordedSize = 6000},
       "read: entry is shorter than its recorded size"},
      {"recorded empty",
       {.name = "a", .data = "abc", .recordedCrc = 0, .recordedSize = 0},
       "read: entry is longer than its recorded size"},
      {"bzip2",
       {.name = "a", .data = "abc", .method = 12},
       "open: unsupported compression algorithm"},
      {"ppmd",
       {.name = "a", .data = "abc", .method = 98},
       "open: unsupported compression algorithm"},
      {"directory with size",
       {.name = "d/", .data = "abc"},
       "read: directory entry declares a size"},
  };
  for (const auto& c : cases) {
    const std::string bytes = buildZip({c.entry});
    auto archive = ZipArchive::open(bytes);
    // Opening must succeed here, since these faults belong to a single entry and surface when that
    // entry is opened or read.
    ASSERT_TRUE(archive) << c.label << ": " << archive.error();
    auto data = readEntry(*archive, 0);
    ASSERT_FALSE(data) << c.label;
    EXPECT_EQ(data.error(), c.error) << c.label;
  }
}

// A deflate stream that breaks off or holds a reserved block type is damaged data, whichever
// way the entry is read.
TEST(ZipReaderTest, RefusesDamagedDeflateData) {
  std::string bytes = buildZip({{.name = "a", .data = sample(5000), .method = 8}});
  const std::size_t data = 30 + 1;  // the local header and the one-letter name
  // Deflate takes bits from the low end: in 0xFF the first bit, 1, marks the final block and the
  // next two, 11, give type 3.
  bytes[data] = '\xFF';             // final block of the reserved type 3
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive) << archive.error();
  auto read = readEntry(*archive, 0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "read: Compressed data invalid");
}

// next() hands out stored data where it lies in the archive and inflated data in the buffer;
// either way the pieces add up to the entry, checked.
TEST(ZipReaderTest, NextGivesStoredDataInPlace) {
  const std::string text = sample(3000);
  const std::string bytes = buildZip({{.name = "s", .data = text},
                                      {.name = "d", .data = text, .method = 8},
                                      {.name = "bad", .data = text, .recordedCrc = 7}});
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive) << archive.error();
  for (std::size_t index : {0, 1, 2}) {
    auto reader = archive->openEntry(index);
    ASSERT_TRUE(reader) << reader.error();
    char buffer[1000];
    std::string data;
    // The loop below can stop in two ways, on an empty piece or on an error, so `piece` is
    // declared outside it and examined afterwards. The initial empty view is replaced before it is
    // tested.
    Expected<std::string_view, std::string> piece = std::string_view{};
    while ((piece = reader->next(buffer)) && !piece->empty()) {
      // A piece that starts inside `buffer` was inflated there; one that starts elsewhere is a
      // view of the archive. Only index 1 is deflated, so both stored entries must stay out of the
      // buffer, the one with the wrong CRC included.
      const bool inBuffer = piece->data() >= buffer && piece->data() < buffer + sizeof buffer;
      EXPECT_EQ(inBuffer, index == 1) << index;
      data.append(*piece);
    }
    if (index == 2) {
      ASSERT_FALSE(piece);
      EXPECT_EQ(piece.error(), "CRC error");
    } else {
      ASSERT_TRUE(piece) << piece.error();
      EXPECT_EQ(data, text) << index;
    }
  }
}

// A classic end record without a comment takes 22 bytes. Cutting 10 leaves part of it, while
// cutting 30 removes it whole along with the last 8 bytes of the directory.
TEST(ZipReaderTest, RefusesWhatIsNoArchive) {
  const std::string good = buildZip({{.name = "a", .data = "abc"}});
  struct Case {
    std::string label, bytes, error;
  } cases[] = {
      {"empty", "", "Not a zip archive"},
      {"text", "this is not a zip archive", "Not a zip archive"},
      {"truncated", good.substr(0, good.size() - 10), "Not a zip archive"},
      {"directory only cut", good.substr(0, good.size() - 30), "Not a zip archive"},
  };
  for (const auto& c : cases) {
    auto archive = ZipArchive::open(c.bytes);
    ASSERT_FALSE(archive) << c.label;
    EXPECT_EQ(archive.error(), c.error) << c.label;
  }
}

// Opening the archive does not depend on the signature of each local header, so damage to one
// leaves the other entries readable. The error comes from openEntry, before any call to next().
TEST(ZipReaderTest, DamagedLocalHeaderFailsWhenOpened) {
  for (EndRecord end : {EndRecord::classic, EndRecord::zip64}) {
    const bool big = end == EndRecord::zip64;
    std::string bytes = buildZip(
        {{.name = "a", .data = "abc", .zip64 = big}, {.name = "b", .data = "def", .zip64 = big}},
        end);
    // The search starts at 1 to pass over the first entry's header at offset 0.
    const std::size_t second = bytes.find("PK\x03\x04", 1);
    ASSERT_NE(second, std::string::npos);
    bytes[second] = 'X';
    auto archive = ZipArchive::open(bytes);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(readEntry(*archive, 0).value(), "abc");
    auto reader = archive->openEntry(1);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error(), "Not a zip archive");
  }
}

// Writes the value low byte first, as ZIP stores numbers: 0x01020304 becomes 04 03 02 01. The four
// bytes must already exist, since the string is not grown.
void put32At(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Inverse of put32At, starting from the highest byte. The cast to unsigned char keeps a byte of
// 0x80 or more from being sign-extended and spoiling the bits above it.
std::uint32_t get32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// Entries that share bytes let a small archive declare far more than it holds (a "zip bomb"):
// the archive is refused as a whole, before any entry is read.
TEST(ZipReaderTest, RefusesEntriesWhoseDataOverlap) {
  const std::string base = buildZip({{.name = "a", .data = sample(3000), .method = 8},
                                     {.name = "b", .data = "second entry"},
                                     {.name = "c", .data = "third entry"}});
  // The first central record is also where the directory starts, so this offset serves both as a
  // record to patch and as the directory's position.
  const std::size_t directory = base.find("PK\x01\x02");
  const std::size_t second = base.find("PK\x01\x02", directory + 1);
  const std::size_t third = base.find("PK\x01\x02", second + 1);
  ASSERT_NE(third, std::string::npos);
  // Field 20 of a central record is the compressed size and field 42 the offset of the local
  // header. Subtracting the second entry's own offset gives 0, the first entry's header; adding 1
  // to a size is the smallest possible overlap.
  struct Case {
    std::string label;
    std::size_t record, field;  // a central record and the offset of a 32-bit field in it
    std::int64_t change;
    std::string error;
  } cases[] = {
      {"one local header for two entries", second, 42,
       -static_cast<std::int64_t>(get32At(base, second + 42)), "the data of two entries overlaps"},
      {"data running into the next entry", directory, 20, 1, "the data of two entries overlaps"},
      {"data running into the directory", third, 20, 1,
       "entry data overlaps the central directory"},
      {"a local header inside the directory", third, 42,
       static_cast<std::int64_t>(directory - get32At(base, third + 42)),
       "entry data overlaps the central directory"},
      {"a local header past the end", third, 42, 1 << 20,
       "entry data overlaps the central directory"},
  };
  for (const auto& c : cases) {
    std::string bytes = base;
    const std::size_t at = c.record + c.field;
    // The sum is made in signed 64 bits, so a negative change works, and is then narrowed back to
    // the field's 32 bits.
    put32At(bytes, at, static_cast<std::uint32_t>(get32At(bytes, at) + c.change));
    auto archive = ZipArchive::open(bytes);
    ASSERT_FALSE(archive) << c.label;
    EXPECT_EQ(archive.error(), c.error) << c.label;
  }
  // The unpatched archive opens, which shows that the refusals above come from the patches.
  ASSERT_TRUE(ZipArchive::open(base));
}

// An end record hidden in the archive's comment does not stand in for the real one.
TEST(ZipReaderTest, FindsTheDirectoryBehindAnEndRecordInTheComment) {
  std::string bytes = buildZip({{.name = "a", .data = "abc"}});
  // 4 + 18 bytes make 22, the length of a real end record. A search from the end of the file meets
  // this one first, but its comment length reads 0x7F7F, far more than the bytes that follow it.
  const std::string comment = std::string("PK\x05\x06") + std::string(18, '\x7F');
  // The comment length is the last field of the end record, so it must be set before the comment
  // is appended. 22 fits in the low byte, and the high byte stays 0.
  bytes[bytes.size() - 2] = static_cast<char>(comment.size());
  bytes += comment;
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(readEntry(*archive, 0).value(), "abc");
}

}  // namespace
}  // namespace platform::zip
