// Reading and writing the data folder's JSON files: a recent-files list and a large notes store.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/json.hpp"

namespace {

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
  const auto value = *tessavaron::json::parse_strict(notes_store(static_cast<int>(state.range(0))));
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
    benchmark::DoNotOptimize(tessavaron::json::format_number(x));
    x += 0.000001;
  }
}
BENCHMARK(BM_FormatNumber);

}  // namespace
