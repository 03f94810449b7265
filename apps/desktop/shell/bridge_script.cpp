/*
 * Holds the JavaScript that lets a page call the shell and receive its events. A call is a POST
 * whose answer is JSON or raw bytes; a failed one throws the parsed body, so rejections must be
 * JSON too. An event goes the other way, from the shell through deliver to the handlers recorded
 * for its name.
 */
#include "shell/bridge_script.h"

namespace drive::shell {

// Two maps link an event to its code: listeners goes from event name to event id to handler id,
// and handlers from handler id to function. If listen registers handler 7 and the shell answers 1,
// the event's entry is 1 to 7. The entry is made once the answer arrives, so an event delivered
// earlier finds no handler. Unlistening removes it before telling the shell, so nothing more is
// delivered meanwhile. An exception in one handler is logged and the rest still run.
const char* const kBridgeScript = R"JS((function () {
  if (window.__ULO_SHELL__) return;
  const handlers = new Map();
  const listeners = new Map();
  function post(command, args) {
    return fetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      body: JSON.stringify(args === undefined ? {} : args),
      headers: { 'Content-Type': 'text/plain' },
    }).then(async (response) => {
      const type = response.headers.get('Content-Type') || '';
      if (response.ok) {
        return type.startsWith('application/octet-stream') ? response.arrayBuffer() : response.json();
      }
      throw await response.json();
    });
  }
  // A listen call records which handler the shell's events for it go to.
  function invoke(command, args) {
    const answer = post(command, args);
    if (command !== 'plugin:event|listen' || !args) return answer;
    return answer.then((eventId) => {
      if (!listeners.has(args.event)) listeners.set(args.event, new Map());
      listeners.get(args.event).set(eventId, args.handler);
      return eventId;
    });
  }
  function registerHandler(handler) {
    const id = crypto.getRandomValues(new Uint32Array(1))[0];
    handlers.set(id, handler);
    return id;
  }
  function unregisterListener(event, eventId) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const handlerId = forEvent.get(eventId);
    forEvent.delete(eventId);
    handlers.delete(handlerId);
  }
  async function listen(event, handler) {
    const handlerId = registerHandler(handler);
    const eventId = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
    return async () => {
      unregisterListener(event, eventId);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  // The payload is parsed when a handler first reads it, once for all of
  // them: a hidden page keeps state events unread.
  function deliver(event, payloadText) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    let parsed;
    const payload = () => {
      if (payloadText !== null) {
        parsed = JSON.parse(payloadText);
        payloadText = null;
      }
      return parsed;
    };
    for (const [eventId, handlerId] of forEvent) {
      const handler = handlers.get(handlerId);
      if (handler) {
        try { handler({ event, id: eventId, get payload() { return payload(); } }); } catch (e) { console.error(e); }
      }
    }
  }
  Object.defineProperty(window, '__ULO_SHELL__', { value: true });
  Object.defineProperty(window, '__ULO_BRIDGE__', {
    value: Object.freeze({ invoke, registerHandler, unregisterListener, listen, deliver }),
  });
})();)JS";

// Does nothing in a page that has no bridge. The payload is handed on as text because deliver
// parses it itself, on first use.
const char* const kDeliverFunction = "if (window.__ULO_BRIDGE__) window.__ULO_BRIDGE__.deliver(name, payload);";

}  // namespace drive::shell
