import { useEffect, useId, useRef, type RefObject } from "react";

export interface DotBackgroundProps {
  /** The element the dots cover and whose pointer they follow. */
  containerRef: RefObject<HTMLElement | null>;
  dotColor?: string;
  glowColor?: string;
  spacing?: number;
  radius?: number;
  glowSize?: number;
}

function DotLayer({
  id,
  color,
  spacing,
  radius,
}: {
  id: string;
  color: string;
  spacing: number;
  radius: number;
}) {
  return (
    <svg className="absolute inset-0 size-full" aria-hidden="true">
      <defs>
        <pattern id={id} width={spacing} height={spacing} patternUnits="userSpaceOnUse">
          <circle cx={radius} cy={radius} r={radius} style={{ fill: color }} />
        </pattern>
      </defs>
      <rect width="100%" height="100%" fill={`url(#${id})`} />
    </svg>
  );
}

/** A dotted backdrop whose dots light up around the pointer. */
export function DotBackground({
  containerRef,
  dotColor = "var(--bg-border)",
  glowColor = "var(--text-muted)",
  spacing = 13,
  radius = 0.8,
  glowSize = 100,
}: DotBackgroundProps) {
  // React's ids carry characters that an SVG url(#…) reference does not survive.
  const instanceId = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const glowRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const container = containerRef.current;
    const glow = glowRef.current;
    if (!container || !glow) return;
    // Styles are set on the layer directly: a re-render on every pointer move would be wasted work.
    const onMove = (event: MouseEvent) => {
      const bounds = container.getBoundingClientRect();
      const x = event.clientX - bounds.left;
      const y = event.clientY - bounds.top + container.scrollTop;
      const mask = `radial-gradient(${glowSize}px at ${x}px ${y}px, black 0%, rgba(0,0,0,0.8) 25%, rgba(0,0,0,0.4) 55%, transparent 100%)`;
      glow.style.opacity = "1";
      glow.style.setProperty("mask-image", mask);
      glow.style.setProperty("-webkit-mask-image", mask);
    };
    const onLeave = () => {
      glow.style.opacity = "0";
    };
    container.addEventListener("mousemove", onMove);
    container.addEventListener("mouseleave", onLeave);
    return () => {
      container.removeEventListener("mousemove", onMove);
      container.removeEventListener("mouseleave", onLeave);
    };
  }, [containerRef, glowSize]);

  return (
    <div className="pointer-events-none absolute inset-0 z-0" data-slot="dot-background">
      <div className="absolute inset-0">
        <DotLayer
          id={`dots-base-${instanceId}`}
          color={dotColor}
          spacing={spacing}
          radius={radius}
        />
      </div>
      <div
        ref={glowRef}
        data-slot="dot-glow"
        className="absolute inset-0"
        style={{ opacity: 0, transition: "opacity 0.15s" }}
      >
        <DotLayer
          id={`dots-glow-${instanceId}`}
          color={glowColor}
          spacing={spacing}
          radius={radius}
        />
      </div>
    </div>
  );
}
