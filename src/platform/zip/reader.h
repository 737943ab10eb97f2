// Reading a ZIP archive held in memory: its entries in central-directory order and each
// entry's data, checked against the CRC-32 and size the archive records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"

struct zip;
struct zip_file;

namespace platform::deferred {
struct ArchiveFunctions;
}

namespace platform::zip {

struct ZipEntryInfo {
  std::string name;  // as stored, byte for byte
  std::uint16_t method = 0;
  std::uint64_t size = 0;  // uncompressed, as recorded
  std::uint32_t crc = 0;   // as recorded

  // A name ending in "/" marks a directory entry.
  bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

// The data of one entry, read in pieces. Closes itself when dropped.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  // The next piece of data: a view into the archive itself where the entry is stored there
  // uncompressed (no copy, up to the buffer's size), else into `buffer`. Empty at the end, once
  // the data matched the recorded CRC-32 and size. The view lasts until the next call. Fails with
  // the reader's description (damaged data, a CRC or size mismatch, a directory entry that
  // declares a size).
  Expected<std::string_view, std::string> next(std::span<char> buffer);

  // Releases the entry's data early; later reads fail.
  void close();

 private:
  friend class ZipArchive;
  struct Inflater;

  ZipEntryReader(const deferred::ArchiveFunctions& library, zip_file* file,
                 const ZipEntryInfo& info);
  // Reads the entry's bytes as stored in the archive's memory: stored as they are, deflated
  // through an inflater.
  ZipEntryReader(const deferred::ArchiveFunctions& library, std::string_view stored,
                 const ZipEntryInfo& info);

  Expected<std::string_view, std::string> readSome(std::span<char> buffer);
  Expected<std::size_t, std::string> inflateSome(std::span<char> buffer);

  const deferred::ArchiveFunctions* library_;
  zip_file* file_ = nullptr;
  std::string_view stored_;  // unread stored bytes, when read from memory
  std::unique_ptr<Inflater> inflater_;
  bool open_ = true;
  const ZipEntryInfo* info_;
  std::uint64_t count_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

// An archive over bytes that the caller keeps alive and unchanged while it is in use, read by
// libzip and ISA-L through their table of functions.
class ZipArchive {
 public:
  // Reads the central directory (ZIP64 records included) through `library`; fails with the
  // reader's description when `data` is not a ZIP archive or its directory is damaged, and
  // refuses an archive whose entries' headers and data overlap each other or the central
  // directory ("the data of two entries overlaps", "entry data overlaps the central directory"),
  // before anything is read.
  static Expected<ZipArchive, std::string> open(const deferred::ArchiveFunctions& library,
                                                std::string_view data);

  // The same through the process's table (deferred::archiveFunctions), loaded by the first
  // archive a run opens; fails with that table's load failure when it cannot be had.
  static Expected<ZipArchive, std::string> open(std::string_view data);

  const std::vector<ZipEntryInfo>& entries() const { return entries_; }

  // Opens the data of entry `index`; only stored (0) and deflated (8) entries can be opened,
  // others fail with "unsupported compression algorithm". A damaged local header fails too.
  // The reader must not outlive the archive.
  Expected<ZipEntryReader, std::string> openEntry(std::size_t index);

 private:
  struct Closer {
    const deferred::ArchiveFunctions* library;
    void operator()(struct ::zip* archive) const;
  };
  std::unique_ptr<struct ::zip, Closer> archive_;
  std::vector<ZipEntryInfo> entries_;
  // The entry's stored bytes inside data_, when its local header and recorded sizes allow
  // reading them straight from memory; nothing sends the read through libzip.
  std::optional<std::string_view> storedBytes(std::size_t index) const;

  std::string_view data_;
  struct Storage {
    std::uint64_t compressedSize = 0;  // as recorded
    bool encrypted = false;
  };
  std::vector<std::uint64_t> localHeaders_;  // offsets, in entry order
  std::vector<Storage> storage_;             // in entry order
};

}  // namespace platform::zip
