// Every view of a fixture deck shows the slide of the presenter's list, at every slide: the stage,
// the audience window's frame and a browser tab.
import path from 'node:path';
import { describe, it } from 'node:test';

import { FIXTURE_DECKS } from '../support/paths.js';
import { checkDeck, htmlFilesIn, useBrowserAndServer } from '../support/views_agree.js';

// Decks whose purpose is to stop, stall or attack the page they run in: their own tests cover them.
const LEFT_OUT = new Map([
  ['hang-on-request.html', 'its page stops answering on its third slide'],
  ['hostile.html', 'its slides take the page around it elsewhere'],
  ['hostile-reports.html', 'its page stops answering on its fourth slide'],
  ['slow-slides.html', 'its slides keep the page busy for seconds at a time'],
]);

const FIXTURES = htmlFilesIn(FIXTURE_DECKS).map((file) => [path.relative(FIXTURE_DECKS, file), file]);

useBrowserAndServer();

describe('the stage, the audience window and a browser tab show the presenter`s slide', () => {
  for (const [name, file] of FIXTURES) {
    const skip = LEFT_OUT.get(name) ?? false;
    it(`of the fixture ${name}`, { skip }, (t) => checkDeck(t, name, file));
  }
});
