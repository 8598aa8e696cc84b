// The realistic 10 MB deck of bench/parser_bench.cpp (2,000 slides of about 5 KB), written to a
// file. Keep the two in step: the start-up figures are meant to be read beside the parser's.
import fs from "node:fs";

const TEN_MEGABYTES = 10_000_000;

function prose(length) {
  const sentence =
    "The pilot teams <em>shipped</em> two weeks early, and support tickets per account fell by a " +
    "third once the <strong>guided setup</strong> replaced the old checklist. ";
  let text = "";
  while (text.length + sentence.length <= length) text += sentence;
  return text + " ".repeat(length - text.length);
}

function realisticSlide(number, filler) {
  const n = String(number);
  let slide =
    `  <div class="slide${number === 0 ? " active" : ""}" data-slide="${n}">\n` +
    `    <div class="slide-inner">\n` +
    `      <header class="slide-header"><h2 class="slide-title">Quarter ${n} results</h2><span class="badge">Q3</span></header>\n` +
    `      <div class="content two-col">\n` +
    `        <div class="col">\n`;
  for (let p = 0; p < 6; ++p) {
    slide +=
      "          <p>Revenue grew <strong>12%</strong> against the plan, driven by the new " +
      '<em>self-serve</em> tier; churn fell to 2.1% &mdash; see <a href="#appendix">the ' +
      "appendix</a> for the cohort table.</p>\n";
  }
  slide += `          <p class="detail">${prose(filler)}</p>\n`;
  slide += '          <ul class="bullets">\n';
  for (let b = 0; b < 6; ++b) {
    slide += `            <li><span class="dot"></span>Point ${b}: onboarding time down from 14 to 6 days</li>\n`;
  }
  slide +=
    "          </ul>\n" +
    "        </div>\n" +
    '        <div class="col chart">\n' +
    `          <svg viewBox="0 0 400 240" role="img"><defs><linearGradient id="g${n}"><stop offset="0" stop-color="#f60"/><stop offset="1" stop-color="#fc0"/>` +
    `</linearGradient></defs><rect x="10" y="40" width="60" height="180" fill="url(#g${n})"/><rect x="90" y="80" width="60" height="140"/><path d="M10 200 L100 120 ` +
    'L200 150 L300 60 L390 90" stroke="#333" fill="none"/></svg>\n' +
    `          <div class="image-slot" data-image-slot="chart-${n}"><img src="assets/chart-${n}.png" alt="Chart"></div>\n` +
    "        </div>\n" +
    "      </div>\n" +
    `      <script type="application/json" class="slide-notes">{"title":"Slide ${n}","script":"Walk through the numbers slowly.","notes":"Mention the cohort table."}</script>\n` +
    `      <footer class="slide-footer"><span>Acme Corp</span><span class="page">${n}</span></footer>\n` +
    "    </div>\n" +
    "  </div>\n";
  return slide;
}

export function realisticDeck() {
  let head =
    '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n' +
    '<meta name="generator" content="tessavaron 1.0">\n' +
    "<title>Quarterly review</title>\n" +
    '<link rel="preconnect" href="https://fonts.googleapis.com">\n' +
    '  <link href="https://fonts.googleapis.com/css2?family=Manrope:wght@400;700" rel="stylesheet">\n' +
    "<style>\n";
  for (let rule = 0; rule < 300; ++rule) {
    head += `.rule-${rule} { margin: 0 auto; padding: 1.5rem 2rem; color: #222; font: 500 1.1rem/1.4 Manrope, sans-serif; }\n`;
  }
  head += '</style>\n</head>\n<body>\n<div class="deck">\n';
  const tail =
    "</div>\n<script>\nfunction goTo(n) { /* ... */ }\n</script>\n</body>\n</html>\n";
  const count = 2000;
  let bare = head.length + tail.length;
  for (let i = 0; i < count; ++i) bare += realisticSlide(i, 0).length;
  const filler =
    bare < TEN_MEGABYTES ? Math.floor((TEN_MEGABYTES - bare) / count) : 0;
  const parts = [head];
  for (let i = 0; i < count; ++i) parts.push(realisticSlide(i, filler));
  parts.push(tail);
  return parts.join("");
}

export function writeRealisticDeck(file) {
  fs.writeFileSync(file, realisticDeck());
  return file;
}
