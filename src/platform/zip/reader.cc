// ZIP reading on libzip. libzip's own end-of-data checks vary between its versions (some skip
// the data of an entry recorded as empty), so the reader counts and checksums every entry
// itself and holds it to the central directory's values. An entry whose bytes lie plainly in
// memory is read there directly and inflated with ISA-L, which is several times faster than
// zlib behind libzip and spares libzip's second checksum pass.
#include "platform/zip/reader.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/deferred/archive_functions.h"
#include "platform/deferred/archive_library.h"

namespace platform::zip {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;
constexpr std::size_t kLocalSize = 30;
// ISA-L counts output in 32 bits.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;
// libzip's words for the same failures, so that both ways of reading report alike.
constexpr const char* kCrcError = "CRC error";
constexpr const char* kInvalidData = "Compressed data invalid";

using deferred::ArchiveFunctions;

std::string describe(const ArchiveFunctions& library, zip_error_t& error) {
  std::string text = library.errorStrerror(&error);
  library.errorFini(&error);
  return text;
}

std::string describe(const ArchiveFunctions& library, struct ::zip* archive) {
  return library.errorStrerror(library.getError(archive));
}

Expected<zip_stat_t, std::string> statEntry(const ArchiveFunctions& library, struct ::zip* archive,
                                            zip_uint64_t index) {
  zip_stat_t stat;
  library.statInit(&stat);
  if (library.statIndex(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || stat.name == nullptr)
    return unexpected(describe(library, archive));
  return stat;
}

ZipEntryInfo entryInfo(const zip_stat_t& stat) {
  ZipEntryInfo info;
  info.name = stat.name;
  info.method = static_cast<std::uint16_t>(stat.comp_method);
  info.size = stat.size;
  info.crc = stat.crc;
  return info;
}

std::uint64_t le(std::string_view data, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  return value;
}

bool hasSignature(std::string_view data, std::uint64_t at, std::uint32_t signature) {
  return at <= data.size() && data.size() - at >= 4 && le(data, at, 4) == signature;
}

// Where the central directory starts and how many entries it holds, from the end record at
// `at` and, when that defers to it, the ZIP64 end record.
struct DirectoryPlace {
  std::uint64_t offset = 0, count = 0;
};

std::optional<DirectoryPlace> directoryOf(std::string_view data, std::size_t at) {
  DirectoryPlace place{le(data, at + 16, 4), le(data, at + 10, 2)};
  if ((place.offset == kMax32 || place.count == 0xFFFF) && at >= 20 &&
      hasSignature(data, at - 20, kZip64LocatorSignature)) {
    const std::uint64_t record = le(data, at - 20 + 8, 8);
    if (!hasSignature(data, record, kZip64EndSignature) || data.size() - record < 56)
      return std::nullopt;
    place = {le(data, record + 48, 8), le(data, record + 32, 8)};
  }
  return place;
}

// The local header offset in a central header at `at`, taking a ZIP64 extra field into account.
std::optional<std::uint64_t> localOffset(std::string_view data, std::size_t at) {
  const std::uint64_t offset = le(data, at + 42, 4);
  if (offset != kMax32)
    return offset;
  // The ZIP64 field holds only the values whose 32-bit fields are saturated, in this order.
  std::size_t skip =
      (le(data, at + 24, 4) == kMax32 ? 8 : 0) + (le(data, at + 20, 4) == kMax32 ? 8 : 0);
  std::size_t field = at + kCentralSize + le(data, at + 28, 2);
  const std::size_t end = field + le(data, at + 30, 2);
  while (field + 4 <= end && end <= data.size()) {
    const std::size_t size = le(data, field + 2, 2);
    if (le(data, field, 2) == 0x0001 && skip + 8 <= size && field + 4 + size <= end)
      return le(data, field + 4 + skip, 8);
    field += 4 + size;
  }
  return std::nullopt;
}

// What the central directory records for an entry beyond libzip's view of it.
struct DirectoryRecord {
  std::uint64_t localHeader;
  std::string_view name;  // raw; libzip turns a NUL byte in a name into a blank
};

struct Directory {
  std::uint64_t offset = 0;  // where the central directory starts
  std::vector<DirectoryRecord> records;
};

// Walks the central directory at `place`; nothing when it does not hold `place.count` whole
// records there.
std::optional<Directory> walkDirectory(std::string_view data, const DirectoryPlace& place) {
  Directory directory{place.offset, {}};
  std::uint64_t at = place.offset;
  for (std::uint64_t i = 0; i < place.count; ++i) {
    if (!hasSignature(data, at, kCentralSignature) || data.size() - at < kCentralSize)
      return std::nullopt;
    const std::size_t nameSize = le(data, at + 28, 2);
    const std::uint64_t size =
        kCentralSize + nameSize + le(data, at + 30, 2) + le(data, at + 32, 2);
    const auto offset = localOffset(data, at);
    if (!offset || data.size() - at < size)
      return std::nullopt;
    directory.records.push_back({*offset, data.substr(at + kCentralSize, nameSize)});
    at += size;
  }
  return directory;
}

// True when the walk found the entries libzip lists, name for name, so that it read the same
// directory.
bool sameEntries(const std::vector<DirectoryRecord>& records,
                 const std::vector<ZipEntryInfo>& entries) {
  if (records.size() != entries.size())
    return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string name(records[i].name);
    std::replace(name.begin(), name.end(), '\0', ' ');
    if (name != entries[i].name)
      return false;
  }
  return true;
}

// The central directory that libzip has accepted, walked here too: libzip offers no entry's
// offset, and it finds an entry's data through the lengths in its local header without checking
// that header's signature. An archive may hold more than one end record (one may hide in a
// comment), so each is tried from the last one back until one lists libzip's entries.
std::optional<Directory> findDirectory(std::string_view data,
                                       const std::vector<ZipEntryInfo>& entries) {
  if (data.size() < kEndSize)
    return std::nullopt;
  const std::size_t lowest = data.size() > kEndSize + 0xFFFF ? data.size() - kEndSize - 0xFFFF : 0;
  for (std::size_t at = data.size() - kEndSize + 1; at-- > lowest;) {
    if (!hasSignature(data, at, kEndSignature))
      continue;
    const auto place = directoryOf(data, at);
    auto directory = place ? walkDirectory(data, *place) : std::nullopt;
    if (directory && sameEntries(directory->records, entries))
      return directory;
  }
  return std::nullopt;
}

// Where the data after the local header at `header` begins; nothing when the header does not
// fit in `data`. The local header is read here because libzip does not tell where data starts.
std::optional<std::uint64_t> localDataStart(std::string_view data, std::uint64_t header) {
  if (header > data.size() || data.size() - header < kLocalSize)
    return std::nullopt;
  return header + kLocalSize + le(data, header + 26, 2) + le(data, header + 28, 2);
}

// Why the entries cannot all be read in turn from their own bytes, or nothing when they can.
// Each entry's local header and stored data must lie before the central directory and apart from
// every other entry's: entries that share their data (or claim the directory as theirs) let a
// small archive declare far more than it holds, the classic way to fill a disk.
std::optional<std::string> overlapFault(std::string_view data, const Directory& directory,
                                        const std::vector<std::uint64_t>& compressedSizes) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // [local header, end of data)
  for (std::size_t i = 0; i < directory.records.size(); ++i) {
    const std::uint64_t header = directory.records[i].localHeader;
    const auto start = localDataStart(data, header);
    if (!start || *start > directory.offset || compressedSizes[i] > directory.offset - *start)
      return "entry data overlaps the central directory";
    spans.emplace_back(header, *start + compressedSizes[i]);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second)
      return "the data of two entries overlaps";
  return std::nullopt;
}

}  // namespace

void ZipArchive::Closer::operator()(struct ::zip* archive) const {
  library->discard(archive);
}

Expected<ZipArchive, std::string> ZipArchive::open(std::string_view data) {
  const auto library = deferred::archiveFunctions();
  if (!library)
    return unexpected(library.error());
  return open(**library, data);
}

Expected<ZipArchive, std::string> ZipArchive::open(const ArchiveFunctions& library,
                                                   std::string_view data) {
  // libzip opens an empty source as a new, empty archive; empty bytes are no archive at all.
  if (data.empty())
    return unexpected(std::string("Not a zip archive"));
  zip_error_t error;
  library.errorInit(&error);
  zip_source_t* source = library.sourceBufferCreate(data.data(), data.size(), 0, &error);
  if (source == nullptr)
    return unexpected(describe(library, error));
  // No ZIP_CHECKCONS: local headers are not compared with the central directory, which stays
  // the one record of names, sizes and checksums.
  struct ::zip* opened = library.openFromSource(source, ZIP_RDONLY, &error);
  if (opened == nullptr) {
    library.sourceFree(source);
    return unexpected(describe(library, error));
  }
  library.errorFini(&error);

  ZipArchive archive;
  archive.archive_ = {opened, Closer{&library}};
  const zip_int64_t count = library.getNumEntries(opened, 0);
  archive.entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    auto stat = statEntry(library, opened, static_cast<zip_uint64_t>(i));
    if (!stat)
      return unexpected(std::move(stat).error());
    archive.entries_.push_back(entryInfo(*stat));
    // A size libzip cannot give spans everything, so the overlap test refuses the entry.
    const std::uint64_t compressed =
        (stat->valid & ZIP_STAT_COMP_SIZE) != 0 ? stat->comp_size : UINT64_MAX;
    archive.storage_.push_back({compressed, stat->encryption_method != ZIP_EM_NONE});
  }
  archive.data_ = data;
  const auto directory = findDirectory(data, archive.entries_);
  if (!directory)
    return unexpected(std::string("central directory does not match its end record"));
  std::vector<std::uint64_t> compressedSizes;
  for (const Storage& storage : archive.storage_)
    compressedSizes.push_back(storage.compressedSize);
  if (auto fault = overlapFault(data, *directory, compressedSizes))
    return unexpected(std::move(*fault));
  for (std::size_t i = 0; i < directory->records.size(); ++i) {
    archive.entries_[i].name = directory->records[i].name;
    archive.localHeaders_.push_back(directory->records[i].localHeader);
  }
  return archive;
}

Expected<ZipEntryReader, std::string> ZipArchive::openEntry(std::size_t index) {
  const ZipEntryInfo& info = entries_.at(index);
  if (info.method != kStored && info.method != kDeflated)
    return unexpected(std::string("unsupported compression algorithm"));
  if (!localHeaders_.empty() && !hasSignature(data_, localHeaders_[index], kLocalSignature))
    return unexpected(std::string("Not a zip archive"));
  const ArchiveFunctions& library = *archive_.get_deleter().library;
  if (const auto stored = storedBytes(index))
    return ZipEntryReader(library, *stored, info);
  zip_file_t* file = library.fopenIndex(archive_.get(), index, 0);
  if (file == nullptr)
    return unexpected(describe(library, archive_.get()));
  return ZipEntryReader(library, file, info);
}

// Only entries that need nothing of libzip qualify: a checked local header, the bytes wholly
// inside the archive, no encryption, and a stored entry as long as it claims to be. Anything
// else goes through libzip, whose checks and words then apply.
std::optional<std::string_view> ZipArchive::storedBytes(std::size_t index) const {
  if (localHeaders_.empty() || storage_[index].encrypted)
    return std::nullopt;
  const auto start = localDataStart(data_, localHeaders_[index]);
  const std::uint64_t size = storage_[index].compressedSize;
  if (!start || *start > data_.size() || data_.size() - *start < size)
    return std::nullopt;
  if (entries_[index].method == kStored && size != entries_[index].size)
    return std::nullopt;
  return data_.substr(*start, size);
}

struct ZipEntryReader::Inflater {
  inflate_state state;
};

ZipEntryReader::ZipEntryReader(const ArchiveFunctions& library, zip_file* file,
                               const ZipEntryInfo& info)
    : library_(&library), file_(file), info_(&info) {}

ZipEntryReader::ZipEntryReader(const ArchiveFunctions& library, std::string_view stored,
                               const ZipEntryInfo& info)
    : library_(&library), stored_(stored), info_(&info) {
  if (info.method == kDeflated && !info.isDirectory()) {
    inflater_ = std::make_unique<Inflater>();
    library.inflateInit(&inflater_->state);
    inflater_->state.crc_flag = ISAL_DEFLATE;
    inflater_->state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(stored.data()));
    inflater_->state.avail_in = 0;  // fed in pieces: ISA-L counts input in 32 bits
  }
}

ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : library_(other.library_),
      file_(std::exchange(other.file_, nullptr)),
      stored_(other.stored_),
      inflater_(std::move(other.inflater_)),
      open_(std::exchange(other.open_, false)),
      info_(other.info_),
      count_(other.count_),
      crc_(other.crc_),
      finished_(other.finished_) {}

ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
  if (this != &other) {
    close();
    library_ = other.library_;
    file_ = std::exchange(other.file_, nullptr);
    stored_ = other.stored_;
    inflater_ = std::move(other.inflater_);
    open_ = std::exchange(other.open_, false);
    info_ = other.info_;
    count_ = other.count_;
    crc_ = other.crc_;
    finished_ = other.finished_;
  }
  return *this;
}

ZipEntryReader::~ZipEntryReader() {
  close();
}

void ZipEntryReader::close() {
  if (file_ != nullptr)
    library_->fclose(file_);
  file_ = nullptr;
  inflater_.reset();
  stored_ = {};
  open_ = false;
}

Expected<std::size_t, std::string> ZipEntryReader::inflateSome(std::span<char> buffer) {
  inflate_state& state = inflater_->state;
  state.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
  state.avail_out = static_cast<std::uint32_t>(buffer.size());
  while (state.avail_out == buffer.size() && state.block_state != ISAL_BLOCK_FINISH) {
    if (state.avail_in == 0 && !stored_.empty()) {
      const std::size_t piece = std::min(stored_.size(), kLargestPiece);
      state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(stored_.data()));
      state.avail_in = static_cast<std::uint32_t>(piece);
      stored_.remove_prefix(piece);
    }
    // With all input given, a call may still decode the bits ISA-L holds back; one that
    // yields nothing more means the stream ends before its last block.
    const bool lastInput = state.avail_in == 0;
    const int status = library_->inflate(&state);
    if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT && status != ISAL_OUT_OVERFLOW)
      return unexpected(std::string(kInvalidData));
    if (lastInput && state.avail_out == buffer.size() && state.block_state != ISAL_BLOCK_FINISH)
      return unexpected(std::string(kInvalidData));
  }
  return buffer.size() - state.avail_out;
}

Expected<std::string_view, std::string> ZipEntryReader::readSome(std::span<char> buffer) {
  if (inflater_) {
    auto got = inflateSome(buffer);
    if (!got)
      return unexpected(std::move(got).error());
    return std::string_view(buffer.data(), *got);
  }
  if (file_ == nullptr) {
    const std::string_view piece = stored_.substr(0, buffer.size());
    stored_.remove_prefix(piece.size());
    return piece;
  }
  const zip_int64_t got = library_->fread(file_, buffer.data(), buffer.size());
  if (got < 0)
    return unexpected(std::string(library_->fileStrerror(file_)));
  return std::string_view(buffer.data(), static_cast<std::size_t>(got));
}

Expected<std::string_view, std::string> ZipEntryReader::next(std::span<char> buffer) {
  if (!open_)
    return unexpected(std::string("read of a closed zip entry"));
  if (finished_ || buffer.empty())
    return std::string_view{};
  // A directory holds no data; its stored bytes, if any, are never decompressed.
  if (info_->isDirectory()) {
    if (info_->size != 0)
      return unexpected(std::string("directory entry declares a size"));
    finished_ = true;
    return std::string_view{};
  }
  auto got = readSome(buffer.first(std::min<std::size_t>(buffer.size(), kLargestPiece)));
  if (!got)
    return got;
  const std::string_view piece = *got;
  count_ += piece.size();
  if (count_ > info_->size)
    return unexpected(std::string("entry is longer than its recorded size"));
  crc_ = library_->crc32GzipRefl(crc_, reinterpret_cast<const unsigned char*>(piece.data()),
                                 piece.size());
  if (!piece.empty())
    return piece;
  finished_ = true;
  if (count_ != info_->size)
    return unexpected(std::string("entry is shorter than its recorded size"));
  if (crc_ != info_->crc)
    return unexpected(std::string(kCrcError));
  return std::string_view{};
}

}  // namespace platform::zip
