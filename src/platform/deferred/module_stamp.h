// The stamp every table that a loaded module exports starts with: the table's layout and the
// build it came from, so that a module of another build is refused before anything in it is
// called (an upgrade that replaces the modules while a run is under way mixes two builds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::deferred {

// Its members and their order never change, whatever follows it in a table: a program can read
// the stamp of a table from any build.
struct ModuleStamp {
  std::uint32_t magic;
  std::uint32_t layout;  // the layout of the table it starts; raised when the table changes
  const char* build;     // the identity of the build that made the module
};

inline constexpr std::uint32_t kStampMagic = 0x4d4f4453;

// The identity of the build this program comes from (its version and a digest of its sources
// and settings).
std::string_view thisBuild();

// Why a table that starts with `found` cannot serve this program, which reads tables of layout
// `layout` from its own build: "from build X (table layout 2), this program is build Y (table
// layout 3)", or "no build stamp". Nothing when they agree.
std::optional<std::string> stampMismatch(const ModuleStamp& found, std::uint32_t layout);

}  // namespace platform::deferred
