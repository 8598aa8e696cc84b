// A narration take at the size limit: decoding its base64 text and storing it must stay well
// under a second, since the other commands of the data folder wait for it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "narration/base64.hpp"
#include "narration/recordings.hpp"
#include "support/scratch_home.hpp"

namespace {

using namespace tessavaron::narration;

using tessavaron::bench::ScratchHome;

std::string take_base64(std::size_t size) {
  std::string take(size, '\0');
  for (std::size_t i = 0; i < take.size(); ++i)
    take[i] = static_cast<char>((i * 2654435761u) >> 13);
  return encode_base64(take);
}

const std::string& full_take_base64() {
  static const std::string text = take_base64(AUDIO_SIZE_LIMIT);
  return text;
}

// 1 MiB stays in the caches and shows the decoder itself; 100 MiB is the largest take.
void BM_DecodeTake(benchmark::State& state) {
  const std::string text = static_cast<std::size_t>(state.range(0)) == AUDIO_SIZE_LIMIT
                               ? full_take_base64()
                               : take_base64(state.range(0));
  for (auto _ : state) {
    auto bytes = decode_base64_strict(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTake)->Arg(1 << 20)->Arg(AUDIO_SIZE_LIMIT)->Unit(benchmark::kMillisecond);

void BM_SaveFullTake(benchmark::State& state) {
  ScratchHome home;
  const std::string& text = full_take_base64();
  std::uint64_t slide = 0;
  for (auto _ : state) {
    // Alternating slides: half the saves replace a take, half create one.
    if (auto saved = save_audio("/decks/bench.html", slide++ % 2, text, 60'000, "webm"); !saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * AUDIO_SIZE_LIMIT));
}
BENCHMARK(BM_SaveFullTake)->Unit(benchmark::kMillisecond)->Iterations(6);

// A take one byte over the limit: refused from its length, after a check of its symbols and
// without decoding it, so faster than the save of a take at the limit.
void BM_RefuseTakeOverLimit(benchmark::State& state) {
  ScratchHome home;
  const std::string text = take_base64(AUDIO_SIZE_LIMIT + 1);
  for (auto _ : state) {
    auto saved = save_audio("/decks/bench.html", 0, text, 60'000, "webm");
    if (saved) {
      state.SkipWithError("a take over the limit was stored");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RefuseTakeOverLimit)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_LoadFullTake(benchmark::State& state) {
  ScratchHome home;
  if (auto saved = save_audio("/decks/bench.html", 0, full_take_base64(), 60'000, "webm"); !saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto loaded = load_audio("/decks/bench.html", 0);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadFullTake)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

namespace {

// The floor for the two above on this machine: one copy of the take's text into fresh memory.
void BM_CopyFullTakeText(benchmark::State& state) {
  const std::string& text = full_take_base64();
  for (auto _ : state) {
    std::string copy(text);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyFullTakeText)->Unit(benchmark::kMillisecond);

}  // namespace
