// Small builders the tests share.
const b64url = (text: string) => Buffer.from(text).toString("base64url");

// A JWT-shaped token with "alg" "none" and the given payload.
export const jwt = (payload: unknown) => `${b64url('{"alg":"none"}')}.${b64url(JSON.stringify(payload))}.`;
export { b64url };
