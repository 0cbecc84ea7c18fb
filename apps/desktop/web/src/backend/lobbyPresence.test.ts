// @vitest-environment node
import { afterEach, expect, it } from "vitest";
import { joinLobby, lobbyTopic } from "@corvanta/mobile/exchange";
import { allOf, describeWith, harness, testPki } from "@corvanta/test-support";
import { startAuthRig, type AuthRig } from "../auth/testing";

const CODE = `CV1.01890a5d-ac96-7bbb-8bcc-000000000001.${"ab".repeat(32)}.1743300000000.${"0f".repeat(16)}`;

const rigs: AuthRig[] = [];
afterEach(async () => {
  for (const rig of rigs.splice(0)) await rig.close();
});

async function waitFor(test: () => boolean, what: string, ms = 10_000): Promise<void> {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describeWith("invitation lobby through the host", allOf(harness(), testPki()), () => {
  it("counts two riders with one code, then one, and leaves the channel", async () => {
    const rig = await startAuthRig();
    rigs.push(rig);
    await rig.store.start();
    rig.backend.addUser("rider@example.com", "long password");
    await rig.store.signIn("rider@example.com", "long password");
    await waitFor(() => rig.store.getSnapshot().status === "signedIn", "sign-in");
    const session = rig.store.boundSession()!;
    const counts: (number | null)[] = [];
    const lobby = joinLobby(session, ` ${CODE} `, (count) => counts.push(count));
    const topic = `realtime:${lobbyTopic(CODE)}`;
    await waitFor(() => counts.at(-1) === 1, "this rider's presence");

    const other = rig.backend.realtimePeer(topic);
    await waitFor(() => counts.at(-1) === 2, "a second rider");
    other.leave();
    await waitFor(() => counts.at(-1) === 1, "the second rider leaving");

    const leaves = () =>
      rig.backend.frames.filter(
        (frame) =>
          (frame as { topic?: string; event?: string }).topic === topic &&
          (frame as { event?: string }).event === "phx_leave",
      ).length;
    lobby.leave();
    await waitFor(() => leaves() === 1, "the channel to be left");
    await session.client.removeAllChannels();
    const joins = rig.backend.frames.filter(
      (frame) => (frame as { event?: string }).event === "phx_join",
    );
    expect(joins).toHaveLength(1);
    expect((joins[0] as { payload: { config: unknown } }).payload.config).toMatchObject({
      private: true,
      presence: { enabled: true },
    });
  });
});
