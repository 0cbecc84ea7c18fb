export { FAKE_PUBLISHABLE_KEY, FakeBackendCore } from "./fakeBackend";
export type {
  FakeAnswer,
  FakeAiSettings,
  FakeBackendOptions,
  FakeRequest,
  FakeUser,
  FunctionCall,
  FunctionHandler,
  LoggedCall,
  RouteScript,
} from "./fakeBackend";
export { generatedCatalogRows } from "./catalogRows";
export { coreFetch, riderCallReply } from "./fetch";
export type { RiderCallRequest } from "./fetch";
export { startFakeBackend, testPkiDir } from "./server";
export type { FakeBackend, RealtimePeer } from "./server";
