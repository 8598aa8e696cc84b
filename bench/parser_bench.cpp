// Detection plus parsing of whole decks: a realistic 10 MB deck of 2,000 slides and a 10 MB deck
// built to defeat the slide pass (unclosed slide openings and `<divider>` tags that count as
// nested divs), whose time should stay within a small factor of the realistic one's.

#include <benchmark/benchmark.h>

#include <string>

#include "deck/parser.hpp"
#include "deck/parser_slides.hpp"

namespace {

using tessavaron::deck::DeckFormat;

// The target size of both decks; the realistic one stays at or just under it, the adversarial one
// under it.
constexpr std::size_t kTenMegabytes = 10'000'000;

// Running text with the tag density of real prose, `length` bytes long.
std::string prose(std::size_t length) {
  static const std::string sentence =
      "The pilot teams <em>shipped</em> two weeks early, and support tickets per account fell by a "
      "third once the <strong>guided setup</strong> replaced the old checklist. ";
  std::string text;
  // Whole sentences are added while they fit, and the rest is padded with spaces, so the text is
  // exactly length bytes; a length of 0 gives an empty string.
  while (text.size() + sentence.size() <= length) {
    text += sentence;
  }
  text.append(length - text.size(), ' ');
  return text;
}

// One slide of about 2.5 KB of markup, plus a paragraph of `filler` bytes of text.
std::string realistic_slide(int number, std::size_t filler) {
  const std::string n = std::to_string(number);
  // Only slide 0 gets the "active" class.
  std::string slide = "  <div class=\"slide" + std::string(number == 0 ? " active" : "") +
                      "\" data-slide=\"" + n +
                      "\">\n"
                      "    <div class=\"slide-inner\">\n"
                      "      <header class=\"slide-header\"><h2 class=\"slide-title\">Quarter " +
                      n +
                      " results</h2><span class=\"badge\">Q3</span></header>\n"
                      "      <div class=\"content two-col\">\n"
                      "        <div class=\"col\">\n";
  for (int p = 0; p < 6; ++p) {
    slide +=
        "          <p>Revenue grew <strong>12%</strong> against the plan, driven by the new "
        "<em>self-serve</em> tier; churn fell to 2.1% &mdash; see <a href=\"#appendix\">the "
        "appendix</a> for the cohort table.</p>\n";
  }
  // The only part of a slide that grows with filler; the rest is the same markup with the number
  // changed.
  slide += "          <p class=\"detail\">" + prose(filler) + "</p>\n";
  slide += "          <ul class=\"bullets\">\n";
  for (int b = 0; b < 6; ++b) {
    slide += "            <li><span class=\"dot\"></span>Point " + std::to_string(b) +
             ": onboarding time down from 14 to 6 days</li>\n";
  }
  slide +=
      "          </ul>\n"
      "        </div>\n"
      "        <div class=\"col chart\">\n"
      "          <svg viewBox=\"0 0 400 240\" role=\"img\"><defs><linearGradient id=\"g" +
      n +
      "\"><stop offset=\"0\" stop-color=\"#f60\"/><stop offset=\"1\" stop-color=\"#fc0\"/>"
      "</linearGradient></defs><rect x=\"10\" y=\"40\" width=\"60\" height=\"180\" "
      "fill=\"url(#g" +
      n +
      ")\"/><rect x=\"90\" y=\"80\" width=\"60\" height=\"140\"/><path d=\"M10 200 L100 120 "
      "L200 150 L300 60 L390 90\" stroke=\"#333\" fill=\"none\"/></svg>\n"
      "          <div class=\"image-slot\" data-image-slot=\"chart-" +
      n + "\"><img src=\"assets/chart-" + n +
      ".png\" alt=\"Chart\"></div>\n"
      "        </div>\n"
      "      </div>\n"
      "      <script type=\"application/json\" class=\"slide-notes\">{\"title\":\"Slide " +
      n +
      "\",\"script\":\"Walk through the numbers slowly.\",\"notes\":\"Mention the cohort "
      "table.\"}</script>\n"
      "      <footer class=\"slide-footer\"><span>Acme Corp</span><span class=\"page\">" +
      n +
      "</span></footer>\n"
      "    </div>\n"
      "  </div>\n";
  return slide;
}

std::string realistic_deck() {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"generator\" content=\"tessavaron 1.0\">\n"
      "<title>Quarterly review</title>\n"
      "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">\n"
      "  <link href=\"https://fonts.googleapis.com/css2?family=Manrope:wght@400;700\" "
      "rel=\"stylesheet\">\n"
      "<style>\n";
  for (int rule = 0; rule < 300; ++rule) {
    head += ".rule-" + std::to_string(rule) +
            " { margin: 0 auto; padding: 1.5rem 2rem; color: #222; font: 500 1.1rem/1.4 Manrope, "
            "sans-serif; }\n";
  }
  head += "</style>\n</head>\n<body>\n<div class=\"deck\">\n";
  const std::string tail =
      "</div>\n<script>\nfunction goTo(n) { /* ... */ }\n</script>\n</body>\n</html>\n";
  // 2,000 slides; the filler below spreads the rest of the 10 MB over them.
  const int count = 2000;
  // First pass: the deck size without filler, head and tail included, by building every slide once
  // with filler 0.
  std::size_t bare = head.size() + tail.size();
  for (int i = 0; i < count; ++i) {
    bare += realistic_slide(i, 0).size();
  }
  // The remaining bytes split evenly: if the bare deck were 6,000,000 bytes, each slide gets
  // (10,000,000 − 6,000,000) / 2,000 = 2,000 bytes; a bare deck of 10 MB or more gives 0.
  const std::size_t filler = bare < kTenMegabytes ? (kTenMegabytes - bare) / count : 0;
  // Second pass builds the slides again with the filler, so the deck is bare + filler × 2,000
  // bytes.
  std::string deck = head;
  for (int i = 0; i < count; ++i) {
    deck += realistic_slide(i, filler);
  }
  deck += tail;
  return deck;
}

// Unclosed slide openings, each followed by many `<divider>` tags, with one closing at the end:
// taken literally, every opening walks the rest of the deck before it fails.
std::string adversarial_deck() {
  // A generator meta tag and a style block, then the repeated blocks.
  std::string deck = "<meta name=\"generator\" content=\"tessavaron\">\n<style>a{}</style>\n";
  // Each block opens a div and a section with class "slide", has three divider tags and one
  // closing tag written as `</div >`.
  const std::string block =
      "<div class=\"slide\"><divider>x<divider>y<section class=\"slide\"><divider>z</div >";
  // The + 6 keeps room for the final `</div>`, so the deck ends under 10 MB.
  while (deck.size() + block.size() + 6 < kTenMegabytes) {
    deck += block;
  }
  deck += "</div>";
  return deck;
}

const std::string& realistic() {
  // Built on first use and kept for the run, so several benchmarks share one copy.
  static const std::string deck = realistic_deck();
  return deck;
}

const std::string& adversarial() {
  static const std::string deck = adversarial_deck();
  return deck;
}

void detect_and_parse(benchmark::State& state, const std::string& deck) {
  std::size_t slides = 0;
  for (auto _ : state) {
    const DeckFormat format = tessavaron::deck::detect_format(deck);
    // Parsing takes the format just detected, so both steps are timed together.
    auto parsed = tessavaron::deck::parse_presentation(deck, format);
    // Slide count from the last iteration, reported as a counter.
    slides = parsed.slide_list.size();
    benchmark::DoNotOptimize(parsed);
  }
  // Bytes processed per iteration are the whole deck, so the throughputs of both decks compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * deck.size()));
  state.counters["slides"] = static_cast<double>(slides);
  state.counters["megabytes"] = static_cast<double>(deck.size()) / 1e6;
}

void BM_RealisticDeck(benchmark::State& state) { detect_and_parse(state, realistic()); }
void BM_AdversarialDeck(benchmark::State& state) { detect_and_parse(state, adversarial()); }

// The slide pass alone, to see which part limits the whole.
void BM_RealisticSlidesOnly(benchmark::State& state) {
  for (auto _ : state) {
    // Only the slide pass; comparing it with BM_RealisticDeck shows its share of detection plus
    // parsing.
    auto slides = tessavaron::deck::find_slides(realistic());
    benchmark::DoNotOptimize(slides);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * realistic().size()));
}

void BM_RealisticDetectOnly(benchmark::State& state) {
  for (auto _ : state) {
    // Only detection, the other part of BM_RealisticDeck's time.
    benchmark::DoNotOptimize(tessavaron::deck::detect_format(realistic()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * realistic().size()));
}

BENCHMARK(BM_RealisticDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdversarialDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticSlidesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticDetectOnly)->Unit(benchmark::kMillisecond);

}  // namespace
