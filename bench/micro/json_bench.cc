// Throughput of the JSON hot path on a generated logs answer: reading into a tree, reading in
// 64 KiB pieces straight into the compact text (on the calling thread, and on a second one as
// a run does), writing compact and indented, indenting compact text, and the display text.
// Rates are MB/s of the text read or written; "tree/text" is the bytes the tree holds beyond
// the text per byte of text, "out/text" the compact text's size per byte read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_input.h"
#include "norvane.h"
#include "platform/json/background_reader.h"
#include "platform/json/compact_encoder.h"
#include "platform/json/display_text.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace norvane {
namespace {

// The logs answer as the generator wrote it (blanks after ',' and ':'), compact, or indented
// by two blanks per level as a pretty-printing service would send it.
enum Form : std::int64_t { spaced, compact, indented };

std::string_view logs(std::int64_t form) {
  static const memory::ByteBuffer spacedText = bench::loadFile(NORVANE_BENCH_LOGS);
  static const memory::ByteBuffer compactText = bench::loadFile(NORVANE_BENCH_LOGS_COMPACT);
  static const std::string indentedText =
      json::toText(json::read(spacedText.view())->root(), json::Layout::indented);
  if (form == compact)
    return compactText.view();
  if (form == indented)
    return indentedText;
  return spacedText.view();
}

class DiscardSink final : public json::TextSink {
 public:
  void write(std::string_view piece) override {
    bytes += piece.size();
    benchmark::DoNotOptimize(piece.data());
  }
  std::size_t bytes = 0;
};

// Reads the whole text into a tree, as the health check reads its answer.
void readLogs(benchmark::State& state) {
  const std::string_view text = logs(state.range(0));
  std::size_t treeBytes = 0;
  for (auto _ : state) {
    auto document = json::read(text);
    if (!document) {
      state.SkipWithError(document.error().c_str());
      return;
    }
    treeBytes = document->storageBytes();
    benchmark::DoNotOptimize(document->root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tree/text"] = static_cast<double>(treeBytes) / static_cast<double>(text.size());
}

constexpr std::size_t kPiece = std::size_t{64} << 10;

// Reads as the transfer hands pieces over, without a second thread.
void streamLogs(benchmark::State& state) {
  const std::string_view text = logs(state.range(0));
  std::size_t outBytes = 0;
  for (auto _ : state) {
    json::CompactEncoder encoder;
    encoder.reserve(text.size());
    json::Reader reader(encoder);
    for (std::size_t at = 0; at < text.size(); at += kPiece)
      reader.feed(text.substr(at, kPiece));
    if (auto done = reader.finish(); !done) {
      state.SkipWithError(done.error().c_str());
      return;
    }
    outBytes = encoder.text().size();
    benchmark::DoNotOptimize(encoder.text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["out/text"] = static_cast<double>(outBytes) / static_cast<double>(text.size());
}

// The same through the reader on its own thread, as a run reads an answer.
void streamLogsOnThread(benchmark::State& state) {
  const std::string_view text = logs(state.range(0));
  for (auto _ : state) {
    json::BackgroundReader reader(text.size());
    for (std::size_t at = 0; at < text.size(); at += kPiece)
      reader.feed(text.substr(at, kPiece));
    auto object = reader.finish();
    if (!object) {
      state.SkipWithError(object.error().description.c_str());
      return;
    }
    benchmark::DoNotOptimize(object->text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Indents the compact text as an indented answer is written.
void indentCompact(benchmark::State& state) {
  const std::string_view text = logs(compact);
  std::size_t written = 0;
  for (auto _ : state) {
    DiscardSink sink;
    json::writeIndented(text, sink);
    written = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void writeLogs(benchmark::State& state, json::Layout layout) {
  auto document = json::read(logs(spaced));
  std::size_t written = 0;
  for (auto _ : state) {
    DiscardSink sink;
    json::write(document->root(), layout, sink);
    written = sink.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

void writeCompact(benchmark::State& state) {
  writeLogs(state, json::Layout::compact);
}

void writeIndented(benchmark::State& state) {
  writeLogs(state, json::Layout::indented);
}

void showLogs(benchmark::State& state) {
  auto document = json::read(logs(spaced));
  std::size_t shown = 0;
  for (auto _ : state) {
    const std::string text = json::displayText(document->root());
    shown = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shown));
}

BENCHMARK(readLogs)->ArgName("form")->Arg(spaced)->Arg(compact)->Arg(indented)->Unit(
    benchmark::kMillisecond);
BENCHMARK(streamLogs)
    ->ArgName("form")
    ->Arg(spaced)
    ->Arg(compact)
    ->Arg(indented)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(streamLogsOnThread)->ArgName("form")->Arg(spaced)->Unit(benchmark::kMillisecond);
BENCHMARK(indentCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(writeCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(writeIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(showLogs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvane

BENCHMARK_MAIN();
