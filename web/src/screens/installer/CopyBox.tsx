import { useEffect, useRef, useState, type MouseEvent } from "react";
import { Icon } from "@/components/ui/icon";
import { writeClipboardText } from "@/lib/clipboard";
import { mergeClassNames } from "@/lib/mergeClassNames";

/** How long the "Copied!" mark stays after a copy. */
export const COPIED_MARK_MS = 1500;

export interface CopyBoxProps {
  text: string;
  /** A request in plain words to an AI tool, rather than a terminal command. */
  italic?: boolean;
}

/** A text that a click anywhere on it copies to the system clipboard. */
export function CopyBox({ text, italic }: CopyBoxProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await writeClipboardText(text);
    } catch {
      // Nothing to show: the text is still there to select by hand.
      return;
    }
    setCopied(true);
    // Each copy's mark lasts its full time, also after a copy made while one is shown.
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };

  const copyFromButton = (event: MouseEvent) => {
    // The box itself copies on a click too; one click copies once.
    event.stopPropagation();
    void copy();
  };

  return (
    <div
      data-slot="copy-box"
      onClick={() => void copy()}
      className="group relative cursor-pointer rounded-lg border border-[var(--bg-border)] bg-[var(--bg-main)] px-3 py-2.5 pr-24 transition-colors hover:border-[var(--brand)]/40"
    >
      <pre
        className={mergeClassNames(
          "font-mono text-[12px] leading-relaxed break-all whitespace-pre-wrap",
          italic ? "text-[var(--text-secondary)] italic" : "text-[var(--brand)]",
        )}
      >
        {text}
      </pre>
      <button
        type="button"
        title="Copy to clipboard"
        aria-label="Copy to clipboard"
        onClick={copyFromButton}
        className={mergeClassNames(
          "absolute top-1.5 right-1.5 inline-flex h-7 items-center gap-1 rounded-md px-1.5 text-[11px] text-[var(--text-muted)] opacity-0 transition-opacity group-hover:opacity-100 hover:bg-[var(--bg-active)] hover:text-[var(--text-primary)] focus-visible:opacity-100",
          copied && "text-green-400",
        )}
      >
        {copied && <span>Copied!</span>}
        <Icon name={copied ? "check" : "content_copy"} size={15} />
      </button>
    </div>
  );
}
