import { useRouter } from "@tanstack/react-router";
import { useEffect } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { useAppStore } from "@/store/useAppStore";

// Stands in for the presenter view on "/present" until it is built: it names the open deck and
// leads back to the library, stopping the presentation on the way as the presenter's "Back" does.
export function PresentPlaceholder({ file }: { file: string }) {
  const router = useRouter();
  const fileName = useAppStore((state) => state.presentation.fileName);
  const slideCount = useAppStore((state) => state.presentation.slideCount);
  const port = useAppStore((state) => state.presentation.port);

  useEffect(() => {
    if (file === "") router.history.back();
  }, [file, router]);

  const back = async () => {
    await useAppStore.getState().stopPresentation();
    router.history.back();
  };

  return (
    <div className="flex h-full flex-col bg-[var(--bg-main)]">
      <header className="flex h-12 shrink-0 items-center gap-3 border-b border-[var(--bg-border)] bg-[var(--bg-sidebar)] px-5">
        <Button variant="ghost" size="sm" onClick={() => void back()}>
          <Icon name="arrow_back" size={16} />
          Back
        </Button>
        <span className="truncate text-[13px] font-semibold text-[var(--text-secondary)]">
          {fileName}
        </span>
        <span className="text-xs text-[var(--text-muted)]">
          {slideCount > 0 ? `${slideCount} slides` : "—"}
        </span>
      </header>
      <div className="flex flex-1 items-center justify-center p-8">
        <div className="card-panel max-w-xl p-6 text-center">
          <Icon name="slideshow" size={32} className="text-[var(--brand)]" />
          <p className="mt-3 text-sm font-semibold">Presenting on port {port}</p>
          <p className="mt-1 font-mono text-xs break-all text-[var(--text-muted)] select-text">
            {file}
          </p>
        </div>
      </div>
    </div>
  );
}
