/**
 * The presenter's clock face for a number of elapsed whole seconds: minutes and seconds, each at
 * least two digits, so 65 reads "01:05" and 100 minutes read "100:00".
 */
export function formatElapsed(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return `${String(minutes).padStart(2, "0")}:${String(rest).padStart(2, "0")}`;
}
