// The object the desktop shell's document-start script puts on the page's
// global object, before any page script runs. The tests' fake shell defines
// the same object. This is the one declaration of it.
//
// - `__ULO_SHELL__` is true inside the shell.
// - `__ULO_BRIDGE__.invoke` posts one command (name, one JSON object of
//   camelCase arguments) and settles with its answer: a JSON value, an
//   ArrayBuffer for "drop_read", or a rejection with the command's error
//   value (one text for the program's own commands).
// - `registerHandler` keeps a lasting event handler and answers its id
//   (a random unsigned 32-bit number), which "plugin:event|listen" takes as
//   "handler"; the shell then calls it with {event, id, payload}.
// - `unregisterListener` drops the shell script's record of the listener
//   with that event name and event id (the id "plugin:event|listen" answered).
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  registerHandler(handler: (event: ShellEvent) => void): number;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __ULO_SHELL__?: boolean;
    __ULO_BRIDGE__?: ShellBridge;
  }
}
