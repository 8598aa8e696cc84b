// Every view of a real deck beside the repository shows the slide of the presenter's list, at
// every slide: the stage, the audience window's frame and a browser tab.
import path from 'node:path';
import { describe, it } from 'node:test';

import { DECKS_DIR, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { checkDeck, htmlFilesIn, useBrowserAndServer } from '../support/views_agree.js';

const SHARED = DECKS_DIR ? htmlFilesIn(DECKS_DIR).map((file) => [path.relative(DECKS_DIR, file), file]) : [];

useBrowserAndServer();

describe('the stage, the audience window and a browser tab show the presenter`s slide', () => {
  if (SHARED.length === 0) {
    it('of the real decks beside the repository', { skip: WITHOUT_THIRD_PARTY_DECKS }, () => {});
  }
  for (const [name, file] of SHARED) {
    it(`of the real deck ${name}`, (t) => checkDeck(t, name, file));
  }
});
