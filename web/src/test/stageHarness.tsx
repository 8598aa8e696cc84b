// The slide stage alone on a page, for the browser tests and the latency benchmark (built by
// e2e/stage-harness.config.ts, never part of the application). The query sets the box size and
// the server's port; `window.__stage` lets a test change the slide, reload the preview frame as
// an upload does, and reach the store.
import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { SlideStage } from "@/screens/present/stage/SlideStage";
import { initialPresentation, useAppStore } from "@/store/useAppStore";
import "@/index.css";

declare global {
  interface Window {
    __stage?: {
      store: typeof useAppStore;
      setSlide: (index: number) => void;
      reloadFrame: () => void;
    };
  }
}

const query = new URLSearchParams(window.location.search);
const width = Number(query.get("width") ?? 960);
const height = Number(query.get("height") ?? 540);
useAppStore.setState({
  presentation: { ...initialPresentation, port: Number(query.get("port") ?? 9527), isActive: true },
});

function Harness() {
  const [slide, setSlide] = useState(0);
  const [frameKey, setFrameKey] = useState(0);
  const enabled = useAppStore((state) => state.laserPointerEnabled);
  useEffect(() => {
    const reloadFrame = () => setFrameKey((key) => key + 1);
    window.__stage = { store: useAppStore, setSlide, reloadFrame };
  }, []);
  return (
    <div style={{ padding: 20 }}>
      <div style={{ width, height }}>
        <SlideStage
          slideIndex={slide}
          laserPointerEnabled={enabled}
          frameKey={frameKey}
          className="h-full w-full rounded-[14px] border border-[var(--bg-border)] bg-[var(--bg-card)]"
        />
      </div>
    </div>
  );
}

const root = document.getElementById("root");
if (!root) throw new Error("no #root");
createRoot(root).render(
  <StrictMode>
    <Harness />
  </StrictMode>,
);
