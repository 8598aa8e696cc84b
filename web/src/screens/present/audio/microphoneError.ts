// What the presenter is told when the microphone cannot be opened.

export interface MicrophoneErrorDescription {
  message: string;
  /** The system refused access: the card offers to open the microphone settings. */
  permissionDenied: boolean;
}

const PERMISSION_MESSAGE =
  "Microphone access needs to be enabled for Tessavaron in System Settings → Privacy & Security → Microphone.";

const BY_NAME: Record<string, MicrophoneErrorDescription> = {
  NotAllowedError: { message: PERMISSION_MESSAGE, permissionDenied: true },
  PermissionDeniedError: { message: PERMISSION_MESSAGE, permissionDenied: true },
  SecurityError: { message: PERMISSION_MESSAGE, permissionDenied: true },
  NotFoundError: {
    message: "No microphone found. Please connect or enable an input device.",
    permissionDenied: false,
  },
  DevicesNotFoundError: {
    message: "No microphone found. Please connect or enable an input device.",
    permissionDenied: false,
  },
  NotReadableError: {
    message: "Microphone is in use by another app. Close it and try again.",
    permissionDenied: false,
  },
  TrackStartError: {
    message: "Microphone is in use by another app. Close it and try again.",
    permissionDenied: false,
  },
  AbortError: {
    message: "Microphone access was interrupted. Please try again.",
    permissionDenied: false,
  },
};

export function describeMicrophoneError(error: unknown): MicrophoneErrorDescription {
  const isDomException = typeof DOMException !== "undefined" && error instanceof DOMException;
  if (isDomException) {
    const known = Object.hasOwn(BY_NAME, error.name) ? BY_NAME[error.name] : undefined;
    if (known) return { ...known };
  }
  // Not every engine makes a DOMException an Error.
  const detail = isDomException || error instanceof Error ? error.message : String(error);
  return { message: `Recording failed: ${detail}`, permissionDenied: false };
}
