import type { Ref } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { FileList } from "./FileList";
import { TabHeading } from "./TabHeading";

export interface SlidesTabProps {
  searchQuery: string;
  onSearchChange: (query: string) => void;
  searchInputRef: Ref<HTMLInputElement>;
  dragActive: boolean;
  urlInput: string;
  onUrlInputChange: (text: string) => void;
  urlLoading: boolean;
  onOpenFromInput: () => void;
  onOpenFile: () => void;
  onPresent: (path: string) => void;
  refreshKey: number;
}

function SearchBox({
  value,
  onChange,
  inputRef,
}: {
  value: string;
  onChange: (query: string) => void;
  inputRef: Ref<HTMLInputElement>;
}) {
  return (
    <div className="relative w-[200px]">
      <Icon
        name="search"
        size={16}
        className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-[var(--text-muted)]"
      />
      <input
        ref={inputRef}
        type="text"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder="Search slides..."
        aria-label="Search slides"
        className="h-8 w-full rounded-lg border border-[var(--bg-border)] bg-[var(--bg-card)] pr-7 pl-8 text-[13px] text-[var(--text-primary)] transition-colors outline-none placeholder:text-[var(--text-muted)] focus:border-[var(--brand)]/60"
      />
      {value && (
        <button
          type="button"
          title="Clear search"
          aria-label="Clear search"
          onClick={() => onChange("")}
          className="absolute top-1/2 right-1.5 inline-flex size-5 -translate-y-1/2 items-center justify-center rounded text-[var(--text-muted)] hover:text-[var(--text-primary)]"
        >
          <Icon name="close" size={14} />
        </button>
      )}
    </div>
  );
}

export function SlidesTab({
  searchQuery,
  onSearchChange,
  searchInputRef,
  dragActive,
  urlInput,
  onUrlInputChange,
  urlLoading,
  onOpenFromInput,
  onOpenFile,
  onPresent,
  refreshKey,
}: SlidesTabProps) {
  return (
    <div className="flex flex-col gap-4">
      <TabHeading
        aside={
          <SearchBox value={searchQuery} onChange={onSearchChange} inputRef={searchInputRef} />
        }
      >
        Slides
      </TabHeading>
      <button
        type="button"
        data-slot="drop-zone"
        data-drag-active={dragActive}
        onClick={onOpenFile}
        className={mergeClassNames(
          "flex flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed px-6 py-8 text-sm transition-colors",
          dragActive
            ? "border-[var(--brand)] bg-[var(--brand-dark)] text-[var(--text-primary)]"
            : "border-[var(--bg-border)] bg-[var(--bg-card)]/40 text-[var(--text-muted)] hover:border-[var(--text-muted)] hover:text-[var(--text-secondary)]",
        )}
      >
        <Icon
          name="add_circle_outline"
          size={28}
          className={dragActive ? "text-[var(--brand)]" : "text-[var(--text-muted)]"}
        />
        <span>Drop an HTML file to add to your library, or click to open</span>
      </button>
      <div className="card-panel flex items-center gap-2 py-1.5 pr-1.5 pl-3">
        <Icon name="link" size={18} className="shrink-0 text-[var(--text-muted)]" />
        <input
          type="text"
          value={urlInput}
          onChange={(event) => onUrlInputChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") onOpenFromInput();
          }}
          placeholder="Paste a URL or file path to open..."
          aria-label="URL or file path"
          className="h-8 min-w-0 flex-1 bg-transparent text-[13px] text-[var(--text-primary)] outline-none placeholder:text-[var(--text-muted)]"
        />
        <Button
          size="sm"
          className="bg-[var(--brand)] px-3 font-semibold text-black hover:bg-[var(--brand)]/85"
          disabled={urlInput.trim() === "" || urlLoading}
          onClick={onOpenFromInput}
        >
          {urlLoading ? "Loading..." : "Open"}
        </Button>
      </div>
      <FileList
        onPresent={onPresent}
        searchQuery={searchQuery}
        pageSize={10}
        refreshKey={refreshKey}
      />
    </div>
  );
}
