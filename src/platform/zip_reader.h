// Reading a ZIP archive held in memory: its entries in central-directory order and each
// entry's data, checked against the CRC-32 and size the archive records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

struct zip;
struct zip_file;

namespace norvane {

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

  // Fills the start of `buffer` and returns how many bytes it holds; 0 means the entry ended and
  // its data matched the recorded CRC-32 and size. Fails with the reader's description (damaged
  // data, a CRC or size mismatch, a directory entry that declares a size).
  Expected<std::size_t, std::string> read(std::span<char> buffer);

  // Releases the entry's data early; later reads fail.
  void close();

 private:
  friend class ZipArchive;
  ZipEntryReader(zip_file* file, const ZipEntryInfo& info) : file_(file), info_(&info) {}

  zip_file* file_ = nullptr;
  const ZipEntryInfo* info_;
  std::uint64_t count_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

// An archive over bytes that the caller keeps alive and unchanged while it is in use.
class ZipArchive {
 public:
  // Reads the central directory (ZIP64 records included); fails with the reader's description
  // when `data` is not a ZIP archive or its directory is damaged.
  static Expected<ZipArchive, std::string> open(std::string_view data);

  const std::vector<ZipEntryInfo>& entries() const { return entries_; }

  // Opens the data of entry `index`; only stored (0) and deflated (8) entries can be opened,
  // others fail with "unsupported compression algorithm". A damaged local header fails too.
  // The reader must not outlive the archive.
  Expected<ZipEntryReader, std::string> openEntry(std::size_t index);

 private:
  struct Closer {
    void operator()(struct ::zip* archive) const;
  };
  std::unique_ptr<struct ::zip, Closer> archive_;
  std::vector<ZipEntryInfo> entries_;
  std::string_view data_;
  std::vector<std::uint64_t> localHeaders_;  // offsets, in entry order; empty: unchecked
};

}  // namespace norvane
