// How a message reaches the native side and how its answers come back; the only module that
// knows. Everything else in the page goes through the framework facade in `@/lib/native`.
//
// The shell's relay lives in an isolated script world of the top frame and talks to the page
// through three DOM events on `document`, each carrying its message as JSON text.

const INVOKE_EVENT = "tessavaron:invoke";
const REPLY_EVENT = "tessavaron:reply";
const NATIVE_EVENT = "tessavaron:event";

export type CommandArgs = Record<string, unknown>;

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

interface EventHandler {
  event: string;
  handler: (payload: unknown) => void;
}

let nextCallId = 1;
const pendingCalls = new Map<number, PendingCall>();
const eventHandlers = new Map<number, EventHandler>();
let relayAttached = false;

function readMessage(event: Event): Record<string, unknown> | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (typeof detail !== "string") return null;
  try {
    const message: unknown = JSON.parse(detail);
    return message !== null && typeof message === "object" && !Array.isArray(message)
      ? (message as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

function onReply(event: Event) {
  const message = readMessage(event);
  if (!message || typeof message.id !== "number") return;
  const call = pendingCalls.get(message.id);
  if (!call) return;
  pendingCalls.delete(message.id);
  if (message.ok === true) call.resolve(message.value ?? null);
  else call.reject(message.value ?? null);
}

function onNativeEvent(event: Event) {
  const message = readMessage(event);
  if (!message || typeof message.id !== "number") return;
  const registered = eventHandlers.get(message.id);
  if (!registered || registered.event !== message.event) return;
  registered.handler(message.payload ?? null);
}

function attachRelay() {
  if (relayAttached) return;
  document.addEventListener(REPLY_EVENT, onReply);
  document.addEventListener(NATIVE_EVENT, onNativeEvent);
  relayAttached = true;
}

/**
 * Sends one call by name and settles with its one answer: resolved with the JSON result, or
 * rejected with whatever the native side rejected with.
 */
export function sendCommand(cmd: string, args: CommandArgs): Promise<unknown> {
  attachRelay();
  const id = nextCallId++;
  return new Promise<unknown>((resolve, reject) => {
    pendingCalls.set(id, { resolve, reject });
    let detail: string;
    try {
      detail = JSON.stringify({ id, cmd, args });
    } catch (error) {
      pendingCalls.delete(id);
      reject(error);
      return;
    }
    document.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail }));
  });
}

/**
 * Hands the payloads of `event` that the native side addresses to listener `listenerId` to
 * `handler`. The listener id is the one the framework gave out when the page subscribed; the
 * returned function stops delivery at once, also of a payload already on its way.
 */
export function addEventHandler(
  listenerId: number,
  event: string,
  handler: (payload: unknown) => void,
): () => void {
  attachRelay();
  const registered = { event, handler };
  eventHandlers.set(listenerId, registered);
  return () => {
    if (eventHandlers.get(listenerId) === registered) eventHandlers.delete(listenerId);
  };
}
