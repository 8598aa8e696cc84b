import type { ReactNode } from "react";
import { Icon } from "@/components/ui/icon";
import type { StatusChip } from "./skillStatusChip";

/** The heading of one way to install, such as "Option 1 — Ask Claude Code (easiest)". */
export function OptionHeading({ children }: { children: ReactNode }) {
  return <h3 className="text-[13px] font-semibold text-[var(--text-primary)]">{children}</h3>;
}

/** A line of explanation above a copy box. */
export function Hint({ children }: { children: ReactNode }) {
  return <p className="text-[12px] text-[var(--text-secondary)]">{children}</p>;
}

export function Note({ children }: { children: ReactNode }) {
  return <p className="text-[12px] text-[var(--text-muted)]">{children}</p>;
}

export function InstalledNote({ children }: { children: ReactNode }) {
  return (
    <p data-slot="skill-current" className="flex items-center gap-1.5 text-[13px] text-green-400">
      <Icon name="check_circle" size={16} />
      {children}
    </p>
  );
}

/** The amber notice of an installed skill older (or newer) than the published one. */
export function UpdateBox({
  installed,
  latest,
  children,
}: {
  installed: string;
  latest: string;
  children: ReactNode;
}) {
  return (
    <div
      data-slot="skill-update-box"
      className="flex flex-col gap-2.5 rounded-lg border border-amber-500/40 bg-amber-500/10 p-3.5"
    >
      <p className="flex items-center gap-1.5 text-[13px] font-semibold text-amber-400">
        <Icon name="update" size={16} />
        {`Update available: v${installed} → v${latest}`}
      </p>
      {children}
    </div>
  );
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="section-label">{children}</h3>;
}

/**
 * A card's instructions by its status: the ways to install while nothing is installed; once it
 * is, the update notice when another version is published (else `current`) and how to update.
 */
export function SkillInstructions({
  chip,
  install,
  current,
  update,
  howToUpdate,
}: {
  chip: StatusChip;
  install: ReactNode;
  current: string;
  update: ReactNode;
  howToUpdate: ReactNode;
}) {
  const installed = chip.kind === "installed" || chip.kind === "current" || chip.kind === "update";
  if (!installed) return <div className="flex flex-col gap-2.5">{install}</div>;
  return (
    <div className="flex flex-col gap-2.5">
      {chip.kind === "update" ? (
        <UpdateBox installed={chip.version} latest={chip.latest}>
          {update}
        </UpdateBox>
      ) : (
        <InstalledNote>{current}</InstalledNote>
      )}
      <SectionTitle>How to update</SectionTitle>
      {howToUpdate}
    </div>
  );
}
