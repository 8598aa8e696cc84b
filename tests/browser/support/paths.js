import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO_ROOT = path.resolve(here, '../../..');
export const BUILD_DIR = path.resolve(process.env.TESSAVARON_BUILD || path.join(here, '../../../build'));
export const TEST_SERVER = path.join(BUILD_DIR, 'tessavaron_test_server');
export const DECKS_DIR = path.resolve(process.env.TESSAVARON_DECKS_DIR || path.join(REPO_ROOT, '../shared/decks'));
export const SCREENSHOT_DIR = process.env.TESSAVARON_SCREENSHOTS || '';
