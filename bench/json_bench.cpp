// Reading and writing the data folder's JSON files: a recent-files list and a large notes store.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/json.hpp"

namespace {

// Builds a store with slides entries keyed "0" to "slides-1", every one holding the same markdown
// note, and returns it as pretty-printed text.
std::string notes_store(int slides) {
  tessavaron::json::OrderedJson store;
  store["file_path"] = "/home/presenter/decks/quarterly-review.html";
  auto& map = store["slides"];
  for (int i = 0; i < slides; ++i) {
    map[std::to_string(i)] =
        "**Slide " + std::to_string(i) +
        "**\n\nSay hello, then explain the chart.\n\n- first point\n- second point";
  }
  return tessavaron::json::write_pretty(store);
}

// The text is built once outside the loop, so only parse_strict is timed.
void BM_ParseStrictNotesStore(benchmark::State& state) {
  const std::string text = notes_store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto parsed = tessavaron::json::parse_strict(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseStrictNotesStore)->Arg(20)->Arg(2000);

void BM_WritePrettyNotesStore(benchmark::State& state) {
  // The text is parsed once outside the loop and dereferenced as a successful parse, so only
  // write_pretty is timed.
  const auto value = *tessavaron::json::parse_strict(notes_store(static_cast<int>(state.range(0))));
  // Summed over every iteration, since the byte count is the size of each written text.
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tessavaron::json::write_pretty(value);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePrettyNotesStore)->Arg(20)->Arg(2000);

void BM_FormatNumber(benchmark::State& state) {
  double x = 0.123456789;
  for (auto _ : state) {
    // x grows by 0.000001 each iteration, so the call never gets the same value twice.
    benchmark::DoNotOptimize(tessavaron::json::format_number(x));
    x += 0.000001;
  }
}
BENCHMARK(BM_FormatNumber);

// The bridge's message of the longest narration take: about 70 MB of base64 in one string
// argument, read before the command runs and so part of the time from Stop to saved.
std::string save_audio_message(std::size_t base64_size) {
  // The message's fixed start; the base64 text follows inside the open audioBase64 string.
  std::string text =
      R"({"id":7,"cmd":"save_audio","args":{"filePath":"/home/presenter/decks/q.html",)"
      R"("slideIndex":3,"audioBase64":")";
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  text.reserve(text.size() + base64_size + 64);
  for (std::size_t i = 0; i < base64_size; ++i) {
    // The scrambled index modulo 64 picks one of the 64 base64 symbols, so the text holds only
    // valid symbols.
    text += ALPHABET[(i * 2654435761u >> 13) % 64];
  }
  // Closes the audioBase64 string, then the args and message objects.
  text += R"(","durationMs":600000,"ext":"wav"}})";
  return text;
}

void BM_ParseStrictTakeMessage(benchmark::State& state) {
  const std::string text = save_audio_message(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto parsed = tessavaron::json::parse_strict(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// 1 MiB and a take of 70,000,000 base64 bytes, timed in milliseconds.
BENCHMARK(BM_ParseStrictTakeMessage)->Arg(1 << 20)->Arg(70'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
