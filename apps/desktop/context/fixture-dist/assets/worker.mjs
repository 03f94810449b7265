// A module worker of the fixture page: answers each message with its length.
self.onmessage = (event) => self.postMessage(String(event.data).length);
