import type { ReactNode } from "react";
import { Icon } from "@/components/ui/icon";
import type { StatusChip } from "./skillStatusChip";

function Chip({
  kind,
  className,
  children,
}: {
  kind: StatusChip["kind"];
  className: string;
  children: ReactNode;
}) {
  return (
    <span data-slot="skill-chip" data-chip={kind} className={className}>
      {children}
    </span>
  );
}

export function SkillStatusBadge({ chip }: { chip: StatusChip }) {
  switch (chip.kind) {
    case "none":
      return null;
    case "not-installed":
      return (
        <Chip
          kind={chip.kind}
          className="rounded-full border border-[var(--bg-border)] px-2 py-0.5 text-[11px] text-[var(--text-muted)]"
        >
          Not installed
        </Chip>
      );
    case "installed":
      return (
        <Chip kind={chip.kind} className="inline-flex">
          <Icon name="check_circle" size={16} className="text-green-400" />
        </Chip>
      );
    case "current":
      return (
        <Chip
          kind={chip.kind}
          className="inline-flex items-center gap-1 rounded-full border border-[var(--bg-border)] px-2 py-0.5 font-mono text-[11px] text-[var(--text-muted)]"
        >
          <Icon name="check_circle" size={13} className="text-green-400" />
          {`v${chip.version}`}
        </Chip>
      );
    case "update":
      return (
        <Chip
          kind={chip.kind}
          className="inline-flex items-center gap-1 rounded-full border border-amber-500/40 bg-amber-500/10 px-2 py-0.5 font-mono text-[11px] text-amber-400"
        >
          <Icon name="update" size={13} />
          {`v${chip.version} → v${chip.latest}`}
        </Chip>
      );
  }
}
