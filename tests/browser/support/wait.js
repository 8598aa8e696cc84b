// Bounded polling for conditions that settle in another process or in the page.
export async function waitUntil(check, { timeout = 5000, interval = 20, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// Waits until no animation or transition that ends is still running in `target` (a page or a
// frame): a picture taken then shows the settled look, however slowly the machine runs. One that
// runs for ever is part of the look.
export function animationsDone(target, { timeout = 10000, what = 'the animations to end' } = {}) {
  return waitUntil(
    () =>
      target.evaluate(() =>
        document
          .getAnimations()
          .every((animation) => animation.playState !== 'running' || animation.effect?.getComputedTiming().endTime === Infinity),
      ),
    { timeout, what },
  );
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
