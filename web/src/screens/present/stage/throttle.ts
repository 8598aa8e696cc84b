// One gate for every pointer-move message of the stage, whatever the tool: viewers get at most
// one move per interval, while the stage itself draws every event.

export const MOVE_INTERVAL_MS = 33;

export interface MoveThrottle {
  /** Whether a move message may go out now; when it may, the interval starts again from now. */
  pass(): boolean;
}

/** `now` must be monotonic, so that a change of the wall clock cannot stall the messages. */
export function createMoveThrottle(
  intervalMs: number = MOVE_INTERVAL_MS,
  now: () => number = () => performance.now(),
): MoveThrottle {
  let lastSent = Number.NEGATIVE_INFINITY;
  return {
    pass() {
      const time = now();
      if (time - lastSent < intervalMs) return false;
      lastSent = time;
      return true;
    },
  };
}
