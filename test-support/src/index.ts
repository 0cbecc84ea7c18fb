export { FakeHost } from "./fake-host";
export type { ChannelLike, RecordedCall } from "./fake-host";
