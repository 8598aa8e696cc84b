// The script's text as the server inserts it: raw, between "<script>" and "</script>".
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, it } from 'node:test';

import { REPO_ROOT } from '../support/paths.js';
import { VIEWER_SCRIPT } from '../support/routed.js';

describe('viewer script text', () => {
  it('is valid JavaScript', () => {
    const result = spawnSync(process.execPath, ['--check', path.join(REPO_ROOT, 'src/server/viewer_script.js')], {
      encoding: 'utf8',
    });
    assert.equal(result.status, 0, result.stderr);
  });

  it('holds nothing that would end or change the script element around it', () => {
    // The HTML parser ends a script element at "</script" in any case, and "<!--" with
    // "<script" can keep it open past its end.
    assert.doesNotMatch(VIEWER_SCRIPT, /<\/script/i);
    assert.doesNotMatch(VIEWER_SCRIPT, /<!--/);
  });
});
