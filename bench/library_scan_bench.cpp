// The watched-folder scan over a folder of 300 decks of about 60 KB each: with a warm format
// cache (every deck unchanged, so only metadata is read) and with a cold one (every deck read
// and detected). Both save the cache once (every scan entry starts without a format), and that
// flushed write is most of the warm scan's wall time; its CPU time shows the reads saved.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "slides/watched_folders.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kDecks = 300;

// A home folder of its own with one watched folder full of decks; removed at the end.
class LibraryFixture {
 public:
  LibraryFixture() {
    std::string pattern = (fs::temp_directory_path() / "tessavaron-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", root_.c_str(), 1);
    const fs::path decks = root_ / "decks";
    fs::create_directories(decks);
    fs::create_directories(root_ / ".tessavaron");
    std::string deck = R"(<meta name="generator" content="tessavaron">)";
    while (deck.size() < 60'000)
      deck += R"(<div class="slide"><h2>Title</h2><p>Body text of the slide.</p></div>)";
    for (int i = 0; i < kDecks; ++i) {
      std::ofstream(decks / ("deck-" + std::to_string(i) + ".html"), std::ios::binary) << deck;
    }
    std::ofstream(root_ / ".tessavaron" / "folders.json") << "[\"" << decks.string() << "\"]";
  }
  ~LibraryFixture() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path cache_file() const { return root_ / ".tessavaron" / "format_cache.json"; }

 private:
  fs::path root_;
};

void BM_ScanWarmCache(benchmark::State& state) {
  LibraryFixture fixture;
  benchmark::DoNotOptimize(tessavaron::slides::scan_watched_folders());
  for (auto _ : state) benchmark::DoNotOptimize(tessavaron::slides::scan_watched_folders());
  state.SetItemsProcessed(state.iterations() * kDecks);
}
BENCHMARK(BM_ScanWarmCache)->Unit(benchmark::kMillisecond);

void BM_ScanColdCache(benchmark::State& state) {
  LibraryFixture fixture;
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove(fixture.cache_file(), ignored);
    benchmark::DoNotOptimize(tessavaron::slides::scan_watched_folders());
  }
  state.SetItemsProcessed(state.iterations() * kDecks);
}
BENCHMARK(BM_ScanColdCache)->Unit(benchmark::kMillisecond);

}  // namespace
