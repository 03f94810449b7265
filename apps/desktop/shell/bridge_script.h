// The page's script bridge, injected at document start into the top frame
// of asset-origin pages only: the shell flag `window.__ULO_SHELL__` and
// `window.__ULO_BRIDGE__` with invoke(command, args),
// registerHandler(handler), unregisterListener(event, eventId),
// listen(event, handler) and deliver(event, payloadText), through which the
// shell sends events to the handlers "plugin:event|listen" named.
#pragma once

namespace drive::shell {

extern const char* const kBridgeScript;
// The function body the shell calls with the arguments `name` and
// `payload` (JSON text) to deliver an event.
extern const char* const kDeliverFunction;

}  // namespace drive::shell
