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

// A lesson of `count` slides in the frontend-slides form, in the manner of an agent-generated
// lesson deck (some 2.6 KB a slide): sections with inline styles and an inline SVG each, the
// first slide active, a web-font link and a script that shows one slide at a time.
export function lessonDeck(count = 31) {
  let deck =
    '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="UTF-8">\n' +
    "<title>Cell biology lesson</title>\n" +
    '<link href="https://fonts.googleapis.com/css2?family=Nunito:wght@400;800&display=swap" rel="stylesheet">\n' +
    "<style>\n  body { margin: 0; font-family: Nunito, sans-serif; background: #0f1b2d; color: #f4f1de; }\n" +
    "  .slide { display: none; height: 100vh; padding: 6vh 8vw; box-sizing: border-box; }\n" +
    "  .slide.active { display: block; }\n</style>\n</head>\n<body>\n";
  for (let i = 0; i < count; ++i) {
    deck += `<section class="slide${i === 0 ? " title-slide active" : ""}" id="s${i}">\n`;
    deck += `  <h2 style="font-size: 5vh; color: #81b29a; margin: 0 0 2vh;">Part ${i + 1}: the cell and its parts</h2>\n`;
    for (let p = 0; p < 8; ++p) {
      deck +=
        '  <p style="font-size: 2.4vh; line-height: 1.5; margin: 0 0 1.2vh;">The <strong>membrane</strong> ' +
        "lets some molecules through and keeps others out; the nucleus holds the genetic material, " +
        "and mitochondria turn food into energy the cell can use.</p>\n";
    }
    deck +=
      `  <svg viewBox="0 0 400 200" width="400" height="200"><defs><linearGradient id="g${i}">` +
      '<stop offset="0" stop-color="#e07a5f"/><stop offset="1" stop-color="#f2cc8f"/></linearGradient></defs>' +
      `<circle cx="100" cy="100" r="80" fill="url(#g${i})"/><ellipse cx="100" cy="100" rx="30" ry="20" fill="#3d405b"/>` +
      '<path d="M220 40 C260 10 300 70 340 40 S380 120 340 160" stroke="#81b29a" fill="none" stroke-width="6"/></svg>\n';
    deck += `  <button onclick="show(${Math.min(i + 1, count - 1)})">Next</button>\n</section>\n`;
  }
  deck +=
    "<script>\n  function show(n) {\n" +
    "    document.querySelectorAll('.slide').forEach((s, i) => s.classList.toggle('active', i === n));\n" +
    "  }\n</script>\n</body>\n</html>\n";
  return deck;
}
