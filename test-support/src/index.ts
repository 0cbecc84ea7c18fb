export { MemoryStore } from "./memoryStore";
export type { FaultMode, StoreOp, StoreRequest } from "./memoryStore";
export { memoryFileSystem, memoryLocalStore, testSources } from "./memoryFileSystem";
