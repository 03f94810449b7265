// A fetch for the page under test that holds the requests `holds` picks
// until the test lets each one go. `next()` resolves with the next held
// request as soon as it is made (in the order they came), so a test waits
// on the request itself rather than polling for it.
export interface HeldRequest {
  url: string;
  release(): void;
  // The service's answer, once released.
  answered: Promise<Response>;
}

export function holdingFetch(holds: (url: string, init?: RequestInit) => boolean) {
  const arrived: HeldRequest[] = [];
  const waiting: Array<(request: HeldRequest) => void> = [];
  const held = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (!holds(url, init)) return fetch(input, init);
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const request = { url, release, answered: gate.then(() => fetch(input, init)) };
    const waiter = waiting.shift();
    if (waiter) waiter(request);
    else arrived.push(request);
    return request.answered;
  }) as typeof fetch;
  return {
    fetch: held,
    next: () => new Promise<HeldRequest>((resolve) => {
      const request = arrived.shift();
      if (request) resolve(request);
      else waiting.push(resolve);
    }),
    // Held requests made that no `next()` has taken yet.
    pending: () => arrived.length,
  };
}
