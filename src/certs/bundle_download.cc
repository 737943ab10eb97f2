// The bundle download. The status is known before the first body piece, so a refused download
// never creates a file; an accepted one is written piece by piece as it arrives, beside the
// target, and replaces it only once the whole body is in.
#include "certs/bundle_download.h"

#include <optional>

#include "certs/bundle_lookup.h"
#include "certs/file_name.h"
#include "norvane.h"
#include "platform/files/output_file.h"
#include "platform/json/display_text.h"
#include "service/transports.h"

namespace norvane {
namespace {

// Body pieces are gathered up to this size before they are written: large writes, in a buffer
// that stays small beside what the TLS and HTTP libraries hold.
constexpr std::size_t kWriteBufferSize = std::size_t{256} * 1024;

// Receives the download: the body of a 200 answer into the file, any other body into memory.
class FileReceiver final : public http::ResponseReceiver {
 public:
  explicit FileReceiver(std::string fileName) : fileName_(std::move(fileName)) {}

  http::Flow head(const http::ResponseHead& head) override {
    status_ = head.status;
    if (status_ != 200)
      return http::Flow::more;
    auto file = files::OutputFile::create(fileName_, kBundleFileMode);
    if (!file)
      return stopWith("ERROR: create file " + fileName_ + ": " + file.error());
    file_.emplace(std::move(*file));
    pending_.reserve(kWriteBufferSize);
    return http::Flow::more;
  }

  http::Flow body(std::string_view piece) override {
    if (status_ != 200) {
      refusedBody_.append(piece);
      return http::Flow::more;
    }
    if (pending_.size() + piece.size() > kWriteBufferSize && !flush())
      return http::Flow::stop;
    if (piece.size() >= kWriteBufferSize)
      return writeOut(piece) ? http::Flow::more : http::Flow::stop;
    pending_.append(piece);
    return http::Flow::more;
  }

  // Writes what is gathered; false (with the failure set) when the file refuses it.
  bool flush() {
    const bool written = pending_.empty() || writeOut(pending_);
    pending_.clear();
    return written;
  }

  // Writes what is gathered and puts the file in place; false (with the failure set) when that
  // fails, and the target then keeps what it held.
  bool complete() {
    if (!flush())
      return false;
    auto committed = file_->commit();
    if (!committed)
      stopWith("ERROR: write file: " + committed.error());
    return static_cast<bool>(committed);
  }

  int status() const { return status_; }
  const std::string& refusedBody() const { return refusedBody_; }
  std::int64_t byteCount() const { return byteCount_; }
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  http::Flow stopWith(std::string message) {
    failure_ = Failure::fatal(std::move(message));
    return http::Flow::stop;
  }

  bool writeOut(std::string_view bytes) {
    auto written = file_->write(bytes);
    if (!written) {
      stopWith("ERROR: write file: " + written.error());
      return false;
    }
    byteCount_ += static_cast<std::int64_t>(bytes.size());
    return true;
  }

  std::string fileName_;
  int status_ = 0;
  std::optional<files::OutputFile> file_;
  std::string pending_;  // body bytes not yet written
  std::string refusedBody_;
  std::int64_t byteCount_ = 0;
  std::optional<Failure> failure_;
};

// "\nBundle contents:\n" and one line per element when `contents` is an array, else nothing.
std::string contentsListing(const json::JsonObject& answer) {
  const json::Value* contents = answer.find("contents");
  if (contents == nullptr || contents->kind() != json::Kind::array)
    return {};
  std::string text = "\nBundle contents:\n";
  for (const json::Value& element : contents->elements())
    text += "  " + json::displayText(element) + "\n";
  return text;
}

// The name of the saved file: the reduced `filename` when it is a string, else the default.
std::string savedFileName(const json::JsonObject& answer) {
  const json::Value* filename = stringMember(answer, "filename");
  if (filename == nullptr)
    return std::string(kDefaultBundleFileName);
  return reduceBundleFileName(filename->asString());
}

}  // namespace

Expected<Ok, http::HttpError> sendDownloadRequest(Runtime& runtime, const std::string& url,
                                                  http::ResponseReceiver& receiver) {
  auto client = makeDownloadClient(runtime);
  if (!client)
    return unexpected(http::HttpError{http::SendStage::send, std::move(client).error()});
  return client->send({.method = "GET", .url = url}, receiver);
}

std::optional<Failure> downloadFailure(const Expected<Ok, http::HttpError>& sent, int status,
                                       std::string_view body, std::string_view brokenBodyPrefix) {
  if (!sent && sent.error().stage != http::SendStage::readBody)
    return Failure::fatal("ERROR: download certificate bundle: " + sent.error().text);
  // A refused answer's body is shown as far as it could be read.
  if (status != 200)
    return Failure::fatal("ERROR: download failed: " + std::to_string(status) + " " +
                          std::string(body));
  if (!sent)
    return Failure::fatal(std::string(brokenBodyPrefix) + sent.error().text);
  return std::nullopt;
}

Expected<Ok, Failure> doDownloadCerts(Runtime& runtime, const CallSettings& settings) {
  auto bundle = getCertBundleURL(runtime, settings);
  if (!bundle)
    return unexpected(std::move(bundle).error());
  const std::string fileName = savedFileName(bundle->answer);
  runtime.console.err("Downloading " + fileName + " ...\n");

  FileReceiver receiver(fileName);
  auto sent = sendDownloadRequest(runtime, bundle->downloadUrl, receiver);
  if (receiver.failure())
    return unexpected(*receiver.failure());
  // A broken transfer drops its temporary file with the receiver; a good file stays in place.
  if (auto failed =
          downloadFailure(sent, receiver.status(), receiver.refusedBody(), "ERROR: write file: "))
    return unexpected(std::move(*failed));
  if (!receiver.complete())
    return unexpected(*receiver.failure());

  runtime.console.err("\n\u2713 Downloaded " + fileName + " (" +
                      std::to_string(receiver.byteCount()) + " bytes)\n");
  runtime.console.err(contentsListing(bundle->answer));
  return Ok{};
}

}  // namespace norvane
