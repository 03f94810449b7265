// A server-sent-events reader: bytes in, events out. Lines end with CR LF,
// CR or LF; a blank line ends an event; a line starting with ":" is a
// comment; "event:", "id:" and "data:" set the name (default "message"),
// the id and the data lines (joined with LF), one space after the colon
// dropped. An event with no data named "message" is not handed on; an
// unfinished last event waits for more bytes. A CR at the end of one chunk
// followed by LF at the start of the next ends one line, not two.
export interface StreamEvent {
  event: string;
  data: string;
  id?: string;
}

export interface EventParser {
  push(chunk: Uint8Array | string): void;
}

export function createEventParser(onEvent: (event: StreamEvent) => void): EventParser {
  const decoder = new TextDecoder();
  let buffer = "";
  let skipLf = false;
  let name = "";
  let data: string[] = [];
  let id: string | undefined;

  const dispatch = () => {
    const event = name || "message";
    const hasData = data.length > 0;
    if (hasData || event !== "message") {
      onEvent({ event, data: data.join("\n"), ...(id !== undefined ? { id } : {}) });
    }
    name = "";
    data = [];
    id = undefined;
  };

  const line = (text: string) => {
    if (text === "") return dispatch();
    if (text.startsWith(":")) return;
    const colon = text.indexOf(":");
    const field = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? "" : text.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") name = value;
    else if (field === "data") data.push(value);
    else if (field === "id") id = value;
  };

  // One search per line end rather than a test per character.
  const lineEnd = /\r\n?|\n/g;
  return {
    push(chunk) {
      buffer += typeof chunk === "string" ? chunk : decoder.decode(chunk, { stream: true });
      let start = skipLf && buffer.charCodeAt(0) === 10 ? 1 : 0;
      skipLf = false;
      lineEnd.lastIndex = start;
      for (let m = lineEnd.exec(buffer); m !== null; m = lineEnd.exec(buffer)) {
        // A CR that ends the bytes so far may be the first half of CR LF.
        if (m[0] === "\r" && lineEnd.lastIndex === buffer.length) skipLf = true;
        line(buffer.slice(start, m.index));
        start = lineEnd.lastIndex;
      }
      buffer = buffer.slice(start);
    },
  };
}
