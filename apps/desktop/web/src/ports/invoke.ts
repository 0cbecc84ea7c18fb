import { invoke as hostInvoke } from "../ipc";

// One native command call; rejections are the host's strings.
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export const defaultInvoke: Invoke = (command, args) => hostInvoke(command, args ?? {});

export const CANCELLED = "cancelled";
