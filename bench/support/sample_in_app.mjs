// The real window on the sample deck, for the narration benchmarks: run from tests/desktop (its
// selenium-webdriver and its support/app.js), under xvfb-run.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const desktop = createRequire(new URL('../../tests/desktop/package.json', import.meta.url));
const { startApp, repoRoot, tempHome } = await import(pathToFileURL(desktop.resolve('./support/app.js')).href);
const { By, until } = await import(pathToFileURL(desktop.resolve('selenium-webdriver')).href);

// Starts a fresh program with a fresh HOME past its onboarding, presents the sample with "Try a
// Sample" and, once the recorder card's record button shows, answers `run(driver, home)`. The
// program is stopped and its HOME removed afterwards, whatever happened.
export async function withSampleInApp(run) {
  const home = tempHome();
  fs.mkdirSync(`${home}/.tessavaron`, { recursive: true });
  fs.writeFileSync(`${home}/.tessavaron/onboarding.done`, '');
  const app = await startApp({ cwd: repoRoot, home });
  try {
    const { driver } = app;
    await driver.wait(until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")), 20000).click();
    await driver.wait(until.elementLocated(By.css('button[title="Record (R)"]')), 20000);
    return await run(driver, home);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}
