// The parser reads a deck's markup as a browser does: Chromium's own count of the slides of each
// deck (top-level elements whose class attribute is the first and reads "slide" or "slide ...")
// is the number `validate_presentation` answers. The decks are loaded without scripts, so the
// page is the markup as parsed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { makeTempDir, writeDeck } from '../support/fixtures.js';
import { DECKS_DIR, FIXTURE_DECKS, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { TestServer } from '../support/test_server.js';

const slide = (text) => `<div class="slide"><p>${text}</p></div>\n`;
const deck = (body) => `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Talk</title></head><body>\n${body}</body></html>\n`;

const DECKS = [
  ['a slide in a comment', deck(slide('One') + '<!-- <div class="slide">Old</div> -->\n' + slide('Two') + slide('Three'))],
  ['slides in raw text', deck(
    slide('One') +
      '<script>const s = \'<div class="slide">in a script</div>\';</script>\n' +
      '<style>/* <div class="slide"> */</style>\n' +
      '<template><div class="slide">in a template</div></template>\n' +
      '<textarea><div class="slide">in a textarea</div></textarea>\n' +
      slide('Two'),
  ).replace('<title>Talk</title>', '<title><div class="slide">in the title</div></title>')],
  ['a div left open in a pre', deck(
    '<div class="slide"><pre><div>code</pre></div>\n'.repeat(3) + slide('After'),
  )],
  ['a div left open in a list item', deck('<div class="slide"><ul><li><div>a</li><li>b</li></ul></div>\n' + slide('After'))],
  ['a div left open in a table cell', deck(
    '<div class="slide"><table><tr><td><div>a</td><td>b</div></td></tr></table></div>\n' + slide('After'),
  )],
  ['a div left open in a section slide', deck(
    '<section class="slide"><div>open</section>\n<section class="slide">Two</section>\n<section class="slide intro">Three</section>\n',
  )],
  ['slides left open in their containers', deck(
    '<main><div class="slide">A</main>\n<ul><li><div class="slide">B<li><div class="slide">C</ul>\n' + slide('D'),
  )],
  ['nested slides', deck(
    '<section class="slide"><div class="slide">step 1</div><div class="slide">step 2</div></section>\n' +
      '<div class="slide"><div class="slide">inner</div></div>\n',
  )],
  ['a slide left open at the end', deck(slide('One') + '<div class="slide"><p>never closed')],
  ['stray closings and formatting', deck(
    '<div class="slide"><b>bold</span></p></div>\n<div class="slide"><a href="#">x<div>y</a></div></div>\n' + slide('Three'),
  )],
  ['svg inside slides', deck(
    '<div class="slide"><svg><path d="M0 0"/><title>icon</title></svg></div>\n<svg><div class="slide">breaks out</div></svg>\n',
  )],
];

function countInPage() {
  const isSlide = (element) => {
    const first = element.attributes[0];
    return (
      (element.localName === 'div' || element.localName === 'section') &&
      first?.name === 'class' &&
      (first.value.toLowerCase() === 'slide' || first.value.toLowerCase().startsWith('slide '))
    );
  };
  const insideSlide = (element) => {
    for (let at = element.parentElement; at; at = at.parentElement) if (isSlide(at)) return true;
    return false;
  };
  return [...document.querySelectorAll('div, section')].filter((element) => isSlide(element) && !insideSlide(element)).length;
}

describe('slide count: the parser beside Chromium', () => {
  let server;
  let browser;
  let context;
  let dir;

  before(async () => {
    server = await TestServer.start();
    browser = await launchBrowser();
    context = await browser.newContext({ javaScriptEnabled: false });
    dir = makeTempDir('tessavaron-markup-');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  async function expectSameCount(file) {
    const page = await context.newPage();
    try {
      await page.goto(pathToFileURL(file).href, { waitUntil: 'domcontentloaded' });
      const chromium = await page.evaluate(countInPage);
      const validation = await server.call('validate_presentation', { path: file });
      assert.equal(validation.slide_count, chromium, `${file}: the parser found ${validation.slide_count}, Chromium ${chromium}`);
      return chromium;
    } finally {
      await page.close();
    }
  }

  for (const [name, html] of DECKS) {
    it(name, async () => {
      const count = await expectSameCount(writeDeck(dir, `${name.replaceAll(' ', '-')}.html`, html));
      assert.ok(count > 0);
    });
  }

  // A page cannot show how an opening tag was written, so openings the class rules pass over
  // for their spelling alone (the class on the next line, two blanks, no quotes) are written in
  // the one form in a copy that both read; what is left to differ is how the markup is read.
  async function expectSameCountOnCopy(file) {
    const text = fs
      .readFileSync(file, 'utf8')
      .replace(/<(div|section)\s+class=/gi, '<$1 class=')
      .replace(/(<(?:div|section) class=)(slide)(?=[\s>])/gi, '$1"$2"');
    const copy = path.join(dir, `copy-${path.basename(path.dirname(file))}-${path.basename(file)}`);
    fs.writeFileSync(copy, text);
    try {
      const validation = await server.call('validate_presentation', { path: copy });
      if (validation.valid) await expectSameCount(copy);
    } finally {
      fs.rmSync(copy, { force: true });
    }
  }

  const decksIn = (folder) =>
    fs
      .readdirSync(folder, { recursive: true })
      .map(String)
      .filter((file) => /\.html?$/.test(file))
      .map((file) => path.join(folder, file));

  it('the fixture decks', async () => {
    for (const file of decksIn(FIXTURE_DECKS)) await expectSameCountOnCopy(file);
  });

  it('the third-party decks', { skip: WITHOUT_THIRD_PARTY_DECKS }, async () => {
    for (const file of decksIn(DECKS_DIR)) await expectSameCountOnCopy(file);
  });
});
