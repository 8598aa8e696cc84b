import { useEffect, useState } from "react";
import { formatElapsed } from "./timerText";

const TICK_MS = 1000;

/** The elapsed-time clock: counts from 00:00 while `running`, and keeps its time when stopped. */
export function PresentationTimer({ running }: { running: boolean }) {
  const [seconds, setSeconds] = useState(0);

  useEffect(() => {
    if (!running) return;
    // Counted from the start time rather than by adding ticks, so a late timer never drifts.
    const start = Date.now();
    setSeconds(0);
    const timer = window.setInterval(
      () => setSeconds(Math.floor((Date.now() - start) / 1000)),
      TICK_MS,
    );
    return () => window.clearInterval(timer);
  }, [running]);

  return (
    <span
      data-slot="presentation-timer"
      className="font-mono text-2xl font-light tracking-widest text-[var(--text-primary)] tabular-nums"
    >
      {formatElapsed(seconds)}
    </span>
  );
}
