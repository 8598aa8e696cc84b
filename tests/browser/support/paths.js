import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO_ROOT = path.resolve(here, '../../..');
export const BUILD_DIR = path.resolve(process.env.TESSAVARON_BUILD || path.join(here, '../../../build'));
export const TEST_SERVER = path.join(BUILD_DIR, 'tessavaron_test_server');
// The fixture decks of the repository, one of each kind the program reads.
export const FIXTURE_DECKS = path.join(REPO_ROOT, 'tests/decks');
// Real published decks, kept outside the repository: there only in some checkouts.
const thirdPartyDecks = path.resolve(process.env.TESSAVARON_DECKS_DIR || path.join(REPO_ROOT, '../shared/decks'));
export const DECKS_DIR = fs.existsSync(thirdPartyDecks) ? thirdPartyDecks : null;
// The `skip` option of a test that reads them: false when they are there, else why it skips.
export const WITHOUT_THIRD_PARTY_DECKS = DECKS_DIR
  ? false
  : `the third-party decks are not beside the repository (${thirdPartyDecks}, or TESSAVARON_DECKS_DIR); the fixture decks of tests/decks cover the same behaviour`;
export const SCREENSHOT_DIR = process.env.TESSAVARON_SCREENSHOTS || '';
