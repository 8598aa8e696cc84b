import type { SkillInstallStatus } from "@/lib/commands";

/**
 * Whether an installed family of tools runs another version than the published one. Without a
 * readable installed version or without the published version there is nothing to compare, and
 * the family counts as current.
 */
export function needsUpdate(status: SkillInstallStatus, latest: string | null): boolean {
  return (
    status.installed &&
    status.version !== null &&
    status.version !== "" &&
    latest !== null &&
    latest !== "" &&
    status.version !== latest
  );
}

/** What the status chip of a card shows. */
export type StatusChip =
  | { kind: "none" }
  | { kind: "not-installed" }
  | { kind: "installed" }
  | { kind: "current"; version: string }
  | { kind: "update"; version: string; latest: string };

export function statusChip(
  status: SkillInstallStatus | undefined,
  latest: string | null,
): StatusChip {
  if (!status) return { kind: "none" };
  if (!status.installed) return { kind: "not-installed" };
  if (status.version === null || status.version === "") return { kind: "installed" };
  if (needsUpdate(status, latest) && latest !== null) {
    return { kind: "update", version: status.version, latest };
  }
  return { kind: "current", version: status.version };
}
