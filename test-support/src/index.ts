export { FakeHost } from "./fake-host";
export type { ChannelLike, RecordedCall } from "./fake-host";
export { MemoryStore } from "./memoryStore";
export type { FaultMode, StoreOp, StoreRequest } from "./memoryStore";
export { memoryFileSystem, memoryLocalStore, testSources } from "./memoryFileSystem";
export { describeWith, harness, storeCli, underCi } from "./components";
export type { Component } from "./components";
