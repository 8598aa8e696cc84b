// Which container the web view's media recorder writes, and how a stored take is typed again
// for playback and decoding.

export interface RecorderFormat {
  /** The type to ask the recorder for; absent when it supports none of ours. */
  mimeType?: string;
  /** The extension the take is stored under. */
  ext: string;
}

const FORMATS: { mimeType: string; ext: string }[] = [
  { mimeType: "audio/webm;codecs=opus", ext: "webm" },
  { mimeType: "audio/webm", ext: "webm" },
  { mimeType: "audio/mp4", ext: "mp4" },
  { mimeType: "audio/ogg;codecs=opus", ext: "ogg" },
];

interface RecorderSupport {
  isTypeSupported?: (type: string) => boolean;
}

/** The first of our formats the recorder supports; no type and "webm" when there is none. */
export function pickRecorderFormat(
  recorder: RecorderSupport | undefined = globalThis.MediaRecorder,
): RecorderFormat {
  const supports = recorder?.isTypeSupported;
  if (typeof supports === "function") {
    const found = FORMATS.find((format) => supports.call(recorder, format.mimeType));
    if (found) return { ...found };
  }
  return { ext: "webm" };
}

/** The type to give the bytes of a stored take of this extension. */
export function playbackType(ext: string): string {
  switch (ext) {
    case "mp4":
      return "audio/mp4";
    case "ogg":
      return "audio/ogg";
    case "wav":
      return "audio/wav";
    default:
      return "audio/webm";
  }
}
