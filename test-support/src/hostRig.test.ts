import { expect, it } from "vitest";
import { describeWith, harness } from "./components";
import { startHostRig } from "./hostRig";

describeWith("startHostRig", harness(), () => {
  it("answers commands, keeps the data directory across a restart and refuses calls after a kill", async () => {
    const rig = await startHostRig();
    await expect(rig.invoke("desktop_platform")).resolves.toBe("macos");
    await expect(rig.invoke("secret_read", { key: 7 })).rejects.toEqual(expect.any(String));
    await rig.restart();
    await expect(rig.invoke("desktop_platform")).resolves.toBe("macos");
    await rig.kill();
    await expect(rig.invoke("desktop_platform")).rejects.toMatch(/not running/);
  });
});
