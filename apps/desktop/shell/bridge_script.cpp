#include "shell/bridge_script.h"

namespace drive::shell {

const char* const kBridgeScript = R"JS((function () {
  if (window.__ULO_SHELL__) return;
  const handlers = new Map();
  const listeners = new Map();
  // Every call carries an id of this page's own. A large JSON answer comes
  // as the text handed to settle(call, text), and its HTTP answer only says
  // so; the two may arrive in either order. Ids of another page are unknown
  // here and their texts are dropped.
  const page = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(16)).join('');
  let nextCall = 0;
  const calls = new Map();
  function settled(call) {
    const slot = calls.get(call);
    if (slot.text !== undefined) {
      calls.delete(call);
      return JSON.parse(slot.text);
    }
    return new Promise((resolve) => { slot.resolve = resolve; });
  }
  function settle(call, text) {
    const slot = calls.get(call);
    if (!slot) return;
    if (!slot.resolve) {
      slot.text = text;
      return;
    }
    calls.delete(call);
    try { slot.resolve(JSON.parse(text)); } catch (e) { slot.resolve(Promise.reject(e)); }
  }
  function post(command, args) {
    const call = page + '.' + (nextCall++).toString(36);
    calls.set(call, {});
    return fetch('ipc://localhost/' + encodeURIComponent(command) + '?call=' + call, {
      method: 'POST',
      body: JSON.stringify(args === undefined ? {} : args),
      headers: { 'Content-Type': 'text/plain' },
    }).then(async (response) => {
      const type = response.headers.get('Content-Type') || '';
      if (response.ok && type.startsWith('application/x-ulo-settled')) return settled(call);
      calls.delete(call);
      if (response.ok) {
        return type.startsWith('application/octet-stream') ? response.arrayBuffer() : response.json();
      }
      throw await response.json();
    }, (e) => {
      calls.delete(call);
      throw e;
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
  Object.defineProperty(window, '__ULO_BRIDGE__', {
    value: Object.freeze({ invoke, registerHandler, unregisterListener, listen, deliver, settle }),
  });
})();)JS";

const char* const kDeliverFunction = "if (window.__ULO_BRIDGE__) window.__ULO_BRIDGE__.deliver(name, payload);";

const char* const kSettleFunction = "if (window.__ULO_BRIDGE__) window.__ULO_BRIDGE__.settle(call, text);";

}  // namespace drive::shell
