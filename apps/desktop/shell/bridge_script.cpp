#include "shell/bridge_script.h"

namespace drive::shell {

const char* const kBridgeScript = R"JS((function () {
  if (window.__ULO_SHELL__) return;
  const handlers = new Map();
  const listeners = new Map();
  function invoke(command, args) {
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
  function transformCallback(handler) {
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
    const handlerId = transformCallback(handler);
    const eventId = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, handlerId);
    return async () => {
      unregisterListener(event, eventId);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  function deliver(event, payloadText) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    const payload = JSON.parse(payloadText);
    for (const [eventId, handlerId] of forEvent) {
      const handler = handlers.get(handlerId);
      if (handler) {
        try { handler({ event, id: eventId, payload }); } catch (e) { console.error(e); }
      }
    }
  }
  Object.defineProperty(window, '__ULO_SHELL__', { value: true });
  Object.defineProperty(window, '__uloShell', {
    value: Object.freeze({ invoke, listen, transformCallback, unregisterListener, deliver }),
  });
})();)JS";

const char* const kDeliverFunction = "if (window.__uloShell) window.__uloShell.deliver(name, payload);";

}  // namespace drive::shell
