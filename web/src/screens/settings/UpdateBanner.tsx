import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { checkForUpdate, foundVersion } from "@/lib/updateCheck";

export interface UpdateBannerProps {
  onGoToSettings: () => void;
}

/**
 * Tells of a newer release at the top of the Home tab. It only checks: installing is left to
 * the Settings tab, where the user checks again.
 */
export function UpdateBanner({ onGoToSettings }: UpdateBannerProps) {
  const [version, setVersion] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let mounted = true;
    void checkForUpdate().then((outcome) => {
      if (mounted && outcome.result === "available") setVersion(foundVersion(outcome.found));
    });
    return () => {
      mounted = false;
    };
  }, []);

  if (version === null || dismissed) return null;
  return (
    <div
      role="status"
      data-slot="update-banner"
      className="flex items-center gap-3 rounded-xl border border-[var(--brand)]/30 bg-[var(--brand)]/10 px-4 py-2.5"
    >
      <Icon name="system_update" size={20} className="shrink-0 text-[var(--brand)]" />
      <p className="min-w-0 flex-1 text-sm">
        Version <strong>{version}</strong> is available
      </p>
      <Button variant="ghost" size="sm" onClick={() => setDismissed(true)}>
        Later
      </Button>
      <Button
        size="sm"
        className="bg-[var(--brand)] font-semibold text-black hover:bg-[var(--brand)]/85"
        onClick={onGoToSettings}
      >
        Update Now
      </Button>
    </div>
  );
}
