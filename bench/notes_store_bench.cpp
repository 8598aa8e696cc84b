// The notes store of a deck holding one huge note (50 MB, as a pasted document may make it):
// saving it, and then the one-line saves of other slides that follow as the presenter types.
// Each save holds the other commands of the data folder until it is on disk, so a one-line save
// beside the huge note must cost a small fraction of the huge note's own save.

#include <benchmark/benchmark.h>

#include <string>

#include "notes/notes.hpp"
#include "support/scratch_home.hpp"

namespace {

using tessavaron::bench::ScratchHome;
using tessavaron::notes::NotesStore;

constexpr std::size_t HUGE_NOTE = 50'000'000;
constexpr const char* DECK = "/decks/bench.html";

// Prose with line breaks and quotes, which the store's JSON escapes.
std::string huge_note() {
  const std::string line = "The \"quarterly\" figures, slide by slide.\n";
  std::string note;
  note.reserve(HUGE_NOTE + line.size());
  while (note.size() < HUGE_NOTE) note += line;
  return note;
}

void BM_SaveHugeNote(benchmark::State& state) {
  ScratchHome home;
  NotesStore store;
  const std::string note = huge_note();
  for (auto _ : state) {
    if (auto saved = store.save(DECK, 0, note); !saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_SaveHugeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveLineBesideHugeNote(benchmark::State& state) {
  ScratchHome home;
  NotesStore store;
  if (auto saved = store.save(DECK, 0, huge_note()); !saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  std::uint64_t slide = 1;
  for (auto _ : state) {
    if (auto saved = store.save(DECK, slide++ % 40 + 1, "Pause here for questions."); !saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_SaveLineBesideHugeNote)->Unit(benchmark::kMillisecond)->Iterations(10);

// A program that has just started: its first save beside the huge note reads the store.
void BM_FirstSaveLineAfterStart(benchmark::State& state) {
  ScratchHome home;
  if (auto saved = NotesStore().save(DECK, 0, huge_note()); !saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  for (auto _ : state) {
    NotesStore started;
    if (auto saved = started.save(DECK, 1, "Pause here for questions."); !saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_FirstSaveLineAfterStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadHugeNote(benchmark::State& state) {
  ScratchHome home;
  NotesStore store;
  if (auto saved = store.save(DECK, 0, huge_note()); !saved) {
    state.SkipWithError(saved.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto notes = store.load(DECK);
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_LoadHugeNote)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
