// Unpacking the bundle: entries in central-directory order, each streamed into its own file and
// closed before the next one is opened.
#include "certs/bundle_extraction.h"

#include <array>

#include "certs/entry_filter.h"
#include "certs/file_name.h"
#include "certs/inside_dir.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/zip_reader.h"

namespace norvane {
namespace {

// Entries are copied through one buffer of this size, whatever their length.
constexpr std::size_t kCopyBufferSize = 64 * 1024;

Failure fatal(std::string message) {
  return Failure::fatal(std::move(message));
}

Expected<Ok, std::string> copyEntry(ZipEntryReader& entry, OutputFile& file,
                                    std::span<char> buffer) {
  while (true) {
    auto got = entry.read(buffer);
    if (!got)
      return unexpected(std::move(got).error());
    if (*got == 0)
      return Ok{};
    auto written = file.write({buffer.data(), *got});
    if (!written)
      return written;
  }
}

// Writes one entry to `target`; the entry's data and the file are closed before it returns.
Expected<Ok, Failure> extractEntry(ZipArchive& archive, std::size_t index,
                                   const std::string& target, std::span<char> buffer) {
  const std::string& name = archive.entries()[index].name;
  auto entry = archive.openEntry(index);
  if (!entry)
    return unexpected(fatal("ERROR: open zip entry " + name + ": " + entry.error()));
  auto file = OutputFile::create(target, kBundleFileMode);
  if (!file) {
    entry->close();
    return unexpected(fatal("ERROR: create " + target + ": " + file.error()));
  }
  auto copied = copyEntry(*entry, *file, buffer);
  entry->close();
  file->close();
  if (!copied)
    return unexpected(fatal("ERROR: extract " + name + ": " + copied.error()));
  return Ok{};
}

}  // namespace

Expected<std::vector<std::string>, Failure> unpackBundle(Console& console, std::string_view data,
                                                         std::string_view outputDir,
                                                         std::string_view projectType) {
  const std::string dir(outputDir);
  auto made = paths::createDirectories(dir);
  if (!made)
    return unexpected(fatal("ERROR: create directory " + dir + ": " + made.error()));
  const EntryFilter filter = entryFilterFor(projectType);
  auto archive = ZipArchive::open(data);
  if (!archive)
    return unexpected(fatal("ERROR: open zip: " + archive.error()));
  console.err("Extracting to " + dir + " ...\n\n");

  std::vector<char> buffer(kCopyBufferSize);
  std::vector<std::string> extracted;
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    const std::string& name = archive->entries()[i].name;
    if (!selects(filter, name))
      continue;
    const std::string target = paths::join(dir, name);
    if (!isInsideDir(target, dir)) {
      console.err("  SKIP " + name + " (path traversal)\n");
      continue;
    }
    auto written = extractEntry(*archive, i, target, buffer);
    if (!written)
      return unexpected(std::move(written).error());
    extracted.push_back(name);
    console.err("  \u2713 " + name + "\n");
  }
  console.err("\n\u2713 Extracted " + std::to_string(extracted.size()) + " file(s) to " + dir +
              "\n");
  return extracted;
}

}  // namespace norvane
