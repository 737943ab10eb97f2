// Unpacking the bundle: entries in central-directory order, each streamed into its own file and
// closed before the next one is opened.
#include "certs/bundle_extraction.h"

#include "certs/bundle_download.h"
#include "certs/bundle_lookup.h"
#include "certs/entry_filter.h"
#include "certs/file_name.h"
#include "certs/inside_dir.h"
#include "certs/integration_guide.h"
#include "norvane.h"
#include "platform/files/output_file.h"
#include "platform/files/paths.h"
#include "platform/http/client.h"
#include "platform/memory/byte_buffer.h"
#include "platform/zip/reader.h"

namespace norvane {
namespace {

// Entries are copied through one buffer of this size, whatever their length: large enough that
// writing a big entry takes few system calls, small beside the archive held in memory.
constexpr std::size_t kCopyBufferSize = std::size_t{1024} * 1024;

Failure fatal(std::string message) {
  return Failure::fatal(std::move(message));
}

Expected<Ok, std::string> copyEntry(zip::ZipEntryReader& entry, files::OutputFile& file,
                                    std::span<char> buffer) {
  while (true) {
    auto piece = entry.next(buffer);
    if (!piece)
      return unexpected(std::move(piece).error());
    if (piece->empty())
      return Ok{};
    auto written = file.write(*piece);
    if (!written)
      return written;
  }
}

// Writes one entry to `target`; the entry's data and the file are closed before it returns. The
// target is replaced only by a whole, checked entry; after a failure it keeps what it held.
Expected<Ok, Failure> extractEntry(zip::ZipArchive& archive, std::size_t index,
                                   const std::string& target, std::span<char> buffer) {
  const std::string& name = archive.entries()[index].name;
  auto entry = archive.openEntry(index);
  if (!entry)
    return unexpected(fatal("ERROR: open zip entry " + name + ": " + entry.error()));
  auto file = files::OutputFile::create(target, kBundleFileMode);
  if (!file)
    return unexpected(fatal("ERROR: create " + target + ": " + file.error()));
  auto copied = copyEntry(*entry, *file, buffer);
  entry->close();
  if (copied)
    copied = file->commit();
  if (!copied)
    return unexpected(fatal("ERROR: extract " + name + ": " + copied.error()));
  return Ok{};
}

// Receives the whole download into memory: the archive is read through its central directory,
// which sits at its end.
class MemoryReceiver final : public http::ResponseReceiver {
 public:
  http::Flow head(const http::ResponseHead& head) override {
    status_ = head.status;
    body_.reserve(http::bodyPresize(head.headers));
    return http::Flow::more;
  }
  http::Flow body(std::string_view piece) override {
    body_.append(piece);
    return http::Flow::more;
  }
  int status() const { return status_; }
  const memory::ByteBuffer& body() const { return body_; }

 private:
  int status_ = 0;
  memory::ByteBuffer body_;
};

}  // namespace

Expected<std::vector<std::string>, Failure> unpackBundle(Console& console, std::string_view data,
                                                         std::string_view outputDir,
                                                         std::string_view projectType) {
  const std::string dir(outputDir);
  auto made = files::createDirectories(dir);
  if (!made)
    return unexpected(fatal("ERROR: create directory " + dir + ": " + made.error()));
  const EntryFilter filter = entryFilterFor(projectType);
  auto archive = zip::ZipArchive::open(data);
  if (!archive)
    return unexpected(fatal("ERROR: open zip: " + archive.error()));
  console.err("Extracting to " + dir + " ...\n\n");

  std::vector<char> buffer(kCopyBufferSize);
  std::vector<std::string> extracted;
  for (std::size_t i = 0; i < archive->entries().size(); ++i) {
    const std::string& name = archive->entries()[i].name;
    if (!selects(filter, name))
      continue;
    const std::string target = files::join(dir, name);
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

Expected<Ok, Failure> doExtractCerts(Runtime& runtime, const CallSettings& settings,
                                     const ExtractionTarget& target) {
  auto bundle = getCertBundleURL(runtime, settings);
  if (!bundle)
    return unexpected(std::move(bundle).error());
  const json::Value* customer = stringMember(bundle->answer, "customer_id");
  const std::string_view customerId = customer != nullptr ? customer->asString() : "";
  runtime.console.err("Downloading certificate bundle ...\n");

  MemoryReceiver receiver;
  auto sent = sendDownloadRequest(runtime, bundle->downloadUrl, receiver);
  if (auto failed = downloadFailure(sent, receiver.status(), receiver.body().view(),
                                    "ERROR: read zip data: "))
    return unexpected(std::move(*failed));
  auto names =
      unpackBundle(runtime.console, receiver.body().view(), target.outputDir, target.projectType);
  if (!names)
    return unexpected(std::move(names).error());
  printIntegrationGuide(runtime.console, runtime.environment,
                        {.projectType = target.projectType,
                         .outputDir = target.outputDir,
                         .customerId = customerId,
                         .extractedNames = *names});
  return Ok{};
}

}  // namespace norvane
