export { FakeHost } from "./fake-host";
export type { ChannelLike, RecordedCall } from "./fake-host";
export { MemoryStore } from "./memoryStore";
export type { FaultMode, StoreOp, StoreRequest } from "./memoryStore";
export { memoryFileSystem, memoryLocalStore, testSources } from "./memoryFileSystem";
export { createVirtualTime } from "./virtualTime";
export type {
  VirtualTime,
  VirtualTimeOptions,
  VirtualTimerHandle,
  VirtualTimers,
} from "./virtualTime";
export { HostChannel, harnessPath, startHostRig } from "./hostRig";
export type { HostRig, HostRigOptions, RigInvoke } from "./hostRig";
export {
  createFtmsSimulator,
  isAllowedControlPointWrite,
  SIM_MACHINE_FEATURES,
  SIM_RESULT,
  SIM_TARGET_FEATURES,
} from "./ftmsSimulator";
export type {
  FtmsSimulator,
  FtmsSimulatorOptions,
  SimControlAnswer,
  SimDeviceScript,
  SimRequest,
} from "./ftmsSimulator";
export { MemorySecureStore } from "./memorySecureStore";
export type { SecureStoreFault } from "./memorySecureStore";
export * from "./backend";
export { holey } from "./holey";
export { silentMp3 } from "./silentMp3";
export { createFakeCoachPeer } from "./coachPeer";
export type { CoachPeerSession } from "./coachPeer";
export {
  allOf,
  besides,
  describeWith,
  harness,
  onPath,
  storeCli,
  testPki,
  underCi,
} from "./components";
export type { Component } from "./components";
export { assertLoopbackOnly, loopbackNamespace, runInLoopbackNamespace } from "./netns";
export type { NamespaceRun } from "./netns";
