// ZIP archives assembled byte by byte for tests, including the damaged and unusual ones that
// no archiver writes: wrong CRCs and sizes, odd methods, ZIP64 records, hostile names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane::testing {

struct FixtureEntry {
  std::string name{};
  std::string data{};  // the uncompressed content
  // 8 deflates `data`; any other value stores `data` as it is under that method number.
  std::uint16_t method = 0;
  std::optional<std::uint32_t> recordedCrc{};   // default: the CRC-32 of `data`
  std::optional<std::uint64_t> recordedSize{};  // default: the length of `data`
  bool zip64 = false;  // sizes and offset in a ZIP64 extra field, 0xFFFFFFFF in the headers
};

enum class EndRecord { classic, zip64 };

// The bytes of an archive holding `entries` in order.
std::string buildZip(const std::vector<FixtureEntry>& entries, EndRecord end = EndRecord::classic);

}  // namespace norvane::testing
