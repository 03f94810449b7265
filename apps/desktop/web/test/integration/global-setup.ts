// One contract service for the integration tests; each test makes its own
// account, so tests run in parallel.
import type { TestProject } from "vitest/node";
import { startService } from "../service";

declare module "vitest" {
  export interface ProvidedContext {
    serviceAddress: string;
  }
}

export default async function setup(project: TestProject) {
  const { address, child } = await startService(0);
  project.provide("serviceAddress", address);
  return async () => {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    await exited;
  };
}
