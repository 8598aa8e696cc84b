// The presenter's side column on its own, for browser tests and screenshots: the notes editor
// over the audio recorder, the floating notes card on request. The page talks to whatever relay
// the test puts in place of the shell's; `window.__sideColumn` moves the slide and reaches the
// audio pieces that run only in a real engine.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import "./side-column.css";
import { AudioRecorder } from "@/screens/present/audio/AudioRecorder";
import { mergeAudioBlobs } from "@/screens/present/audio/mergeAudio";
import { encodeWav } from "@/screens/present/audio/wav";
import { FloatingNotes } from "@/screens/present/notes/FloatingNotes";
import { SpeakerNotesEditor } from "@/screens/present/notes/SpeakerNotesEditor";
import { useAppStore } from "@/store/useAppStore";

const params = new URLSearchParams(location.search);
const filePath = params.get("file") ?? "/decks/talk.html";

function SideColumn() {
  const [slideIndex, setSlideIndex] = useState(Number(params.get("slide") ?? 0));
  const [floating, setFloating] = useState(params.has("floating"));
  Object.assign(window, {
    __sideColumn: {
      setSlide: setSlideIndex,
      setFloating,
      toggleRecording: () => useAppStore.getState().triggerToggleRecording(),
      store: () => useAppStore.getState().audio,
      mergeAudioBlobs,
      encodeWav,
    },
  });
  return (
    <div className="flex h-full gap-3 bg-[var(--bg-main)] p-3">
      <div className="flex-1 rounded-[14px] border border-[var(--bg-border)] bg-[var(--bg-card)]" />
      {!floating && (
        <aside data-testid="side-column" className="flex w-[280px] flex-col gap-3">
          <SpeakerNotesEditor filePath={filePath} slideIndex={slideIndex} />
          <AudioRecorder filePath={filePath} slideIndex={slideIndex} />
        </aside>
      )}
      {floating && (
        <FloatingNotes
          filePath={filePath}
          slideIndex={slideIndex}
          onClose={() => setFloating(false)}
        />
      )}
    </div>
  );
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <SideColumn />
    </StrictMode>,
  );
}
