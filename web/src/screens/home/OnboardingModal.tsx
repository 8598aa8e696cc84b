import { useEffect, useRef, type KeyboardEvent } from "react";
import { Button } from "@/components/ui/button";
import { Icon } from "@/components/ui/icon";
import { ONBOARDING_STEPS } from "./onboardingSteps";
import type { TabId } from "./tabs";

export interface OnboardingModalProps {
  onClose: () => void;
  onNavigate: (tab: TabId) => void;
}

const FOCUSABLE =
  'button:not([disabled]), a[href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Keeps Tab and Shift+Tab inside the dialog, going round from its last control to its first. */
function trapTab(event: KeyboardEvent<HTMLElement>) {
  if (event.key !== "Tab") return;
  const controls = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(FOCUSABLE));
  const first = controls.at(0);
  const last = controls.at(-1);
  if (!first || !last) return;
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && event.currentTarget.contains(active);
  if (event.shiftKey && (!inside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

export function OnboardingModal({ onClose, onNavigate }: OnboardingModalProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Focus moves into the dialog when it opens and back where it was when it closes.
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    dialogRef.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => before?.focus();
  }, []);
  return (
    <div
      data-slot="onboarding"
      className="fixed inset-0 z-[100] overflow-y-auto bg-black/70 backdrop-blur-sm"
    >
      {/* Centred while it fits; on a short window the card scrolls instead of being cut off. */}
      <div className="flex min-h-full items-center justify-center p-6">
        <div
          ref={dialogRef}
          role="dialog"
          aria-modal="true"
          aria-labelledby="onboarding-title"
          onKeyDown={trapTab}
          className="card-panel w-full max-w-[480px] p-6 shadow-2xl shadow-black/60"
        >
          <div className="mb-4 flex flex-col items-center text-center">
            <div className="mb-3 flex size-12 items-center justify-center rounded-2xl bg-[var(--brand)]/10 text-[var(--brand)]">
              <Icon name="rocket_launch" size={26} />
            </div>
            <h2 id="onboarding-title" className="text-xl font-bold tracking-tight">
              Get Started
            </h2>
            <p className="mt-1.5 text-sm text-[var(--text-secondary)]">
              Tessavaron turns AI-generated HTML into professional presentations.
            </p>
          </div>
          <ol className="flex flex-col gap-2">
            {ONBOARDING_STEPS.map((step) => (
              <li
                key={step.num}
                className="flex items-start gap-3 rounded-lg border border-[var(--bg-border)] bg-[var(--bg-main)]/60 px-3 py-2.5"
              >
                <div className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-[var(--bg-active)] text-[var(--brand)]">
                  <Icon name={step.icon} size={18} />
                </div>
                <div className="min-w-0">
                  <div className="section-label">
                    {step.prerequisite ? "Prerequisite" : `Step ${step.num}`}
                  </div>
                  <div className="mt-0.5 text-sm font-semibold">{step.title}</div>
                  <p className="mt-0.5 text-xs leading-relaxed text-[var(--text-muted)]">
                    {step.desc}
                  </p>
                </div>
              </li>
            ))}
          </ol>
          <div className="mt-5 flex items-center justify-between">
            <button
              type="button"
              onClick={onClose}
              className="rounded-md px-2 py-1 text-sm text-[var(--text-muted)] transition-colors hover:text-[var(--text-primary)]"
            >
              Skip
            </button>
            <Button
              className="bg-[var(--brand)] px-4 font-semibold text-black hover:bg-[var(--brand)]/85"
              onClick={() => {
                onClose();
                onNavigate("installer");
              }}
            >
              Install Skill
              <Icon name="arrow_forward" size={16} />
            </Button>
          </div>
        </div>
      </div>
    </div>
  );
}
