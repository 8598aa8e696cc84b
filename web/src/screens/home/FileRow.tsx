import type { KeyboardEvent, MouseEvent } from "react";
import { Icon } from "@/components/ui/icon";
import type { DeckListEntry } from "@/lib/deckTypes";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { badgeForFormat } from "./formatBadges";

export interface FileRowProps {
  file: DeckListEntry;
  directory: string;
  formattedDate: string;
  showSlideCount: boolean;
  onPresent: (path: string) => void;
  onRemove: (path: string) => void;
  onDelete: (path: string) => void;
  onReveal: (path: string) => void;
}

function RowAction({
  icon,
  title,
  danger,
  onClick,
}: {
  icon: string;
  title: string;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={(event: MouseEvent) => {
        // The row opens the deck on a click; its actions must not.
        event.stopPropagation();
        onClick();
      }}
      onKeyDown={(event) => event.stopPropagation()}
      className={mergeClassNames(
        "inline-flex size-7 items-center justify-center rounded-md text-[var(--text-muted)] transition-colors hover:bg-[var(--bg-border)] hover:text-[var(--text-primary)]",
        danger && "hover:bg-red-500/15 hover:text-red-400",
      )}
    >
      <Icon name={icon} size={16} />
    </button>
  );
}

export function FileRow({
  file,
  directory,
  formattedDate,
  showSlideCount,
  onPresent,
  onRemove,
  onDelete,
  onReveal,
}: FileRowProps) {
  const badge = badgeForFormat(file.format);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter" && event.target === event.currentTarget) onPresent(file.path);
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-slot="file-row"
      data-source={file.source}
      onClick={() => onPresent(file.path)}
      onKeyDown={onKeyDown}
      className="group flex cursor-pointer items-center gap-3 rounded-lg px-3 py-2.5 transition-colors outline-none hover:bg-[var(--bg-active)] focus-visible:bg-[var(--bg-active)] focus-visible:ring-2 focus-visible:ring-[var(--brand)]/40"
    >
      <Icon
        name="description"
        size={20}
        className="text-[var(--text-muted)] group-hover:text-[var(--brand)]"
      />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium text-[var(--text-primary)]">{file.name}</div>
        <div className="mt-0.5 flex min-w-0 items-center gap-1.5 text-xs text-[var(--text-muted)]">
          {badge && (
            <span
              title={badge.title}
              data-slot="format-badge"
              className={mergeClassNames(
                "inline-flex size-4 shrink-0 items-center justify-center rounded text-[9px] leading-none font-bold",
                badge.className,
              )}
            >
              {badge.label}
            </span>
          )}
          <span className="truncate" data-slot="file-meta">
            {directory}
            {showSlideCount && file.slide_count > 0 ? ` · ${file.slide_count} slides` : null}
            {file.last_opened ? ` · ${formattedDate}` : null}
          </span>
        </div>
      </div>
      <div className="hidden shrink-0 items-center gap-0.5 group-hover:flex">
        <RowAction
          icon="folder_open"
          title="Open containing folder"
          onClick={() => onReveal(file.path)}
        />
        {file.source === "recent" && (
          <RowAction
            icon="visibility_off"
            title="Remove from recents"
            onClick={() => onRemove(file.path)}
          />
        )}
        <RowAction icon="delete" title="Delete file" danger onClick={() => onDelete(file.path)} />
      </div>
      <Icon
        name="chevron_right"
        size={18}
        className="shrink-0 text-[var(--text-muted)] group-hover:hidden"
      />
    </div>
  );
}
