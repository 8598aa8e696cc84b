// Plays the shell's relay for tests of the real transport: collects what the page sends and
// answers through the same DOM events. Install it around each test with
//   beforeEach(relay.install); afterEach(relay.uninstall);
export interface Request {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

const requests: Request[] = [];
const collect = (event: Event) => requests.push(JSON.parse((event as CustomEvent<string>).detail));

export const relay = {
  /** Every request the page sent since `install`, in order. */
  requests,
  install() {
    requests.length = 0;
    document.addEventListener("tessavaron:invoke", collect);
  },
  uninstall() {
    document.removeEventListener("tessavaron:invoke", collect);
  },
  lastRequest(): Request {
    const request = requests.at(-1);
    if (!request) throw new Error("nothing was sent");
    return request;
  },
  reply(id: number, ok: boolean, value: unknown) {
    document.dispatchEvent(
      new CustomEvent("tessavaron:reply", { detail: JSON.stringify({ id, ok, value }) }),
    );
  },
  nativeEvent(event: string, id: number, payload: unknown) {
    document.dispatchEvent(
      new CustomEvent("tessavaron:event", { detail: JSON.stringify({ event, id, payload }) }),
    );
  },
  /** Answers every listen request with a fresh listener id, the way the shell does. */
  answerListens(firstId = 100) {
    let nextId = firstId;
    const answer = (event: Event) => {
      const request = JSON.parse((event as CustomEvent<string>).detail) as Request;
      if (request.cmd === "plugin:event|listen")
        queueMicrotask(() => relay.reply(request.id, true, nextId++));
    };
    document.addEventListener("tessavaron:invoke", answer);
    return () => document.removeEventListener("tessavaron:invoke", answer);
  },
};
