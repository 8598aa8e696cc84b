import type { ReactNode } from "react";

export interface SettingsCardProps {
  title: string;
  description?: string;
  aside?: ReactNode;
  children: ReactNode;
}

/** One card of the settings panel: a title, an optional line under it and a control beside it. */
export function SettingsCard({ title, description, aside, children }: SettingsCardProps) {
  return (
    <section aria-label={title} className="card-panel p-5">
      <div className="mb-4 flex items-start justify-between gap-4">
        <div>
          <h2 className="text-base font-semibold">{title}</h2>
          {description && (
            <p className="mt-1 text-[13px] text-[var(--text-secondary)]">{description}</p>
          )}
        </div>
        {aside}
      </div>
      {children}
    </section>
  );
}

/** A label and its value on one line. */
export function SettingsRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-h-11 items-center justify-between gap-4 border-t border-[var(--bg-border)]/60 py-2 first:border-t-0">
      <span className="text-sm text-[var(--text-secondary)]">{label}</span>
      <div className="flex min-w-0 items-center gap-3 text-sm">{children}</div>
    </div>
  );
}
