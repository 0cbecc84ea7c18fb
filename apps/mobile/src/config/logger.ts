import { getRuntimeConfig, isDevToolsVariant } from "./runtime";

export interface DevLogger {
  log(line: string): void;
}

// Writes "prefix line" to the console in the development and internal variants only.
export function createDevLogger(prefix: string, variant = getRuntimeConfig().variant): DevLogger {
  if (!isDevToolsVariant(variant)) return { log: () => undefined };
  return { log: (line) => console.log(`${prefix} ${line}`) };
}
