import { useCallback, useEffect, useState } from "react";
import { Icon } from "@/components/ui/icon";
import type { DeckListEntry, RecentFile } from "@/lib/deckTypes";
import { commands } from "@/lib/commands";
import { displayDirectory, formatOpenedDate, lastPathComponent } from "@/lib/paths";
import { FileRow } from "./FileRow";

export interface FileListProps {
  onPresent: (path: string) => void;
  /** Cut of each source list; none when absent. */
  limit?: number;
  showTitle?: boolean;
  searchQuery?: string;
  /** Rows a page; no paging when absent. */
  pageSize?: number;
  /** Any change reloads both lists. */
  refreshKey?: number;
}

function narrow(
  files: readonly RecentFile[],
  query: string,
  limit: number | undefined,
): RecentFile[] {
  const needle = query.toLowerCase();
  const matching = needle
    ? files.filter((file) => file.name.toLowerCase().includes(needle))
    : [...files];
  return limit === undefined ? matching : matching.slice(0, limit);
}

/** Recent decks first, then watched ones; a deck in both lists shows once, as its recent row. */
export function joinDeckLists(
  recent: readonly RecentFile[],
  watched: readonly RecentFile[],
  query: string,
  limit?: number,
): DeckListEntry[] {
  const joined: DeckListEntry[] = [
    ...narrow(recent, query, limit).map((file) => ({ ...file, source: "recent" as const })),
    ...narrow(watched, query, limit).map((file) => ({ ...file, source: "watched" as const })),
  ];
  const seen = new Set<string>();
  return joined.filter((entry) => {
    if (seen.has(entry.path)) return false;
    seen.add(entry.path);
    return true;
  });
}

function PageButton({
  icon,
  label,
  disabled,
  onClick,
}: {
  icon: string;
  label: string;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className="inline-flex size-7 items-center justify-center rounded-md text-[var(--text-secondary)] transition-colors hover:bg-[var(--bg-active)] hover:text-[var(--text-primary)] disabled:pointer-events-none disabled:opacity-30"
    >
      <Icon name={icon} size={18} />
    </button>
  );
}

export function FileList({
  onPresent,
  limit,
  showTitle = true,
  searchQuery = "",
  pageSize,
  refreshKey = 0,
}: FileListProps) {
  const [recentFiles, setRecentFiles] = useState<RecentFile[]>([]);
  const [watchedFiles, setWatchedFiles] = useState<RecentFile[]>([]);
  const [reloadCount, setReloadCount] = useState(0);
  const [page, setPage] = useState(0);
  const [pagedQuery, setPagedQuery] = useState(searchQuery);

  // A new query starts again on the first page.
  if (pagedQuery !== searchQuery) {
    setPagedQuery(searchQuery);
    setPage(0);
  }

  useEffect(() => {
    let current = true;
    Promise.all([commands.getRecentFiles(), commands.scanWatchedFolders()]).then(
      ([recent, watched]) => {
        if (!current) return;
        setRecentFiles(recent);
        setWatchedFiles(watched);
      },
      (error) => console.error("Failed to load files:", error),
    );
    return () => {
      current = false;
    };
  }, [refreshKey, reloadCount]);

  const reload = useCallback(() => setReloadCount((count) => count + 1), []);

  const onReveal = useCallback((path: string) => {
    commands
      .revealInFolder(path)
      .catch((error) => console.error("Failed to reveal in folder:", error));
  }, []);

  const onRemove = useCallback(
    (path: string) => {
      commands
        .removeRecentFile(path)
        .then(reload, (error) => console.error("Failed to remove file:", error));
    },
    [reload],
  );

  const onDelete = useCallback(
    (path: string) => {
      const name = lastPathComponent(path) || path;
      if (!window.confirm(`Delete "${name}" from disk? This cannot be undone.`)) return;
      commands
        .deleteFile(path)
        .then(reload, (error) => console.error("Failed to delete file:", error));
    },
    [reload],
  );

  const entries = joinDeckLists(recentFiles, watchedFiles, searchQuery, limit);

  if (entries.length === 0) {
    if (!searchQuery) return null;
    return (
      <p className="py-10 text-center text-sm text-[var(--text-muted)]">
        No slides matching "{searchQuery}"
      </p>
    );
  }

  const pageCount = pageSize ? Math.ceil(entries.length / pageSize) : 1;
  // A reload may leave fewer pages than the one shown; the last page stands in for it.
  const pageIndex = Math.min(page, pageCount - 1);
  const rows = pageSize ? entries.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize) : entries;

  return (
    <section data-slot="file-list" className="flex flex-col gap-2">
      {showTitle && <h2 className="section-label px-1">Recent Slides</h2>}
      <div className="card-panel flex flex-col gap-0.5 p-1.5">
        {rows.map((file) => (
          <FileRow
            key={`${file.source}:${file.path}`}
            file={file}
            directory={displayDirectory(file.path)}
            formattedDate={formatOpenedDate(file.last_opened)}
            showSlideCount={file.source === "recent" && file.slide_count > 0}
            onPresent={onPresent}
            onRemove={onRemove}
            onDelete={onDelete}
            onReveal={onReveal}
          />
        ))}
      </div>
      {pageSize !== undefined && pageCount > 1 && (
        <div className="flex items-center justify-between px-1 text-xs text-[var(--text-muted)]">
          <span>
            {pageIndex * pageSize + 1}–{Math.min((pageIndex + 1) * pageSize, entries.length)} of{" "}
            {entries.length}
          </span>
          <div className="flex items-center gap-1">
            <PageButton
              icon="chevron_left"
              label="Previous page"
              disabled={pageIndex === 0}
              onClick={() => setPage(pageIndex - 1)}
            />
            <span className="min-w-12 text-center tabular-nums">
              {pageIndex + 1} / {pageCount}
            </span>
            <PageButton
              icon="chevron_right"
              label="Next page"
              disabled={pageIndex >= pageCount - 1}
              onClick={() => setPage(pageIndex + 1)}
            />
          </div>
        </div>
      )}
    </section>
  );
}
