// Starting the contract service for tests and steering it through its
// /__control/ routes.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
import { createInterface } from "node:readline";

export function serviceProgram(): string {
  const fromEnv = process.env.FAKE_SERVICE;
  if (fromEnv) return fromEnv;
  const built = resolve(here, "../../../../build/default/tools/fake-service/fake-service");
  if (!existsSync(built)) throw new Error(`fake-service not built at ${built}; build the default preset or set FAKE_SERVICE`);
  return built;
}

// Starts the service, with the block gateway on a free port of its own, and
// resolves with its address, read from its first line. `pageOrigin` is one
// more origin the service answers pages of.
export function startService(port = 0, pageOrigin?: string): Promise<{ address: string; child: ChildProcess }> {
  const env = pageOrigin ? { ...process.env, FAKE_SERVICE_PAGE_ORIGIN: pageOrigin } : process.env;
  const child = spawn(serviceProgram(), ["--port", String(port), "--gateway-port", "0", "--control"], { stdio: ["ignore", "pipe", "inherit"], env });
  return new Promise((resolvePromise, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (address) => resolvePromise({ address: address.trim(), child }));
    child.once("exit", (code) => reject(new Error(`fake-service exited with ${code}`)));
    child.once("error", reject);
  });
}

export interface TestAccount {
  accountId: string;
  email: string;
  password: string;
  organizationId: string;
  personalId: string;
  teamId: string;
  deviceId: string;
  otherDeviceId: string;
  session: { accessToken: string; refreshToken: string; expiresIn: number; deviceId: string; user: { id: string } };
  // Further members of the organization, as asked for with "members".
  members: Array<{ accountId: string; email: string; name: string }>;
}

export class Control {
  constructor(readonly address: string) {}

  async post<T = unknown>(path: string, body: unknown = {}): Promise<T> {
    const response = await fetch(`${this.address}/__control/${path}`, { method: "POST", body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`control ${path}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  }

  account(options: Record<string, unknown> = {}): Promise<TestAccount> {
    return this.post<TestAccount>("accounts", options);
  }

  fault(fault: { path: string; accountId?: string; method?: string; status: number; body?: unknown; headers?: Record<string, string>; times?: number }) {
    return this.post("faults", fault);
  }

  async requests(since = 0): Promise<Array<{ seq: number; method: string; path: string; query: string; authorized: boolean }>> {
    const response = await fetch(`${this.address}/__control/requests?since=${since}`);
    return response.json();
  }

  async lastSeq(): Promise<number> {
    const all = await this.requests();
    return all.at(-1)?.seq ?? 0;
  }
}
