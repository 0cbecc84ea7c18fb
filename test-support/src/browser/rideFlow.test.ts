import { afterEach, expect, it } from "vitest";
import { esMX } from "../../../apps/mobile/src/strings/es-MX";
import { allOf, describeWith, harness, testPki } from "../components";
import { browserRig } from "./index";
import {
  endEarly,
  figureAfter,
  linkSimulatedDevices,
  RIDE_WORKOUT,
  signInWithFtp,
  startRideRig,
  type RideRig,
} from "./ride";

// A safety net against hangs: Chromium starts slowly on a loaded machine. Not a timing goal.
const BROWSER_TIMEOUT = 240_000;

const LIBRARY_SIZES = [
  [1280, 700],
  [860, 620],
  [1120, 840],
] as const;

const s = esMX;
const c = esMX.cockpit;

let opened: RideRig | null = null;
afterEach(async () => {
  await opened?.close();
  opened = null;
});

describeWith(
  "a ride in the built application (Chromium, harness with simulated devices, fake backend)",
  allOf(browserRig(), harness(), testPki()),
  () => {
    it(
      "signs in, picks a workout, prepares with the simulated trainer and strap, rides, ends early and finds the ride in results and history",
      async () => {
        const r = (opened = await startRideRig());
        const { rig, button } = r;
        const page = rig.page;
        await signInWithFtp(r);

        await page.getByRole("tab", { name: s.tabs.library }).click();
        await page.getByPlaceholder(s.searchPlaceholder).fill(RIDE_WORKOUT.search);
        await button(RIDE_WORKOUT.card).waitFor();
        for (const [width, height] of LIBRARY_SIZES) {
          await page.setViewportSize({ width, height });
          await rig.screenshot(`ride-library-${width}x${height}`);
        }
        await page.setViewportSize({ width: 1280, height: 840 });
        await button(RIDE_WORKOUT.card).click();
        await page.getByText(s.sessionOfflineReady).waitFor();
        await rig.screenshot("ride-detail");
        await button(s.start).click();

        await linkSimulatedDevices(r);
        await rig.screenshot("ride-preflight");
        await button(s.preflight.confirm).click();
        await page.getByRole("dialog").getByText("3", { exact: true }).first().waitFor();
        await rig.screenshot("ride-countdown");

        await page.getByText(`● ${c.states.riding}`).waitFor({ timeout: 30_000 });
        // The simulated trainer follows the target it was sent and the strap reports a heart rate.
        await expect
          .poll(
            async () => {
              const target = await figureAfter(rig, c.target);
              const power = await figureAfter(rig, c.power3s);
              return target !== null && power !== null && Math.abs(power - target) <= 10;
            },
            { timeout: 20_000 },
          )
          .toBe(true);
        expect(await figureAfter(rig, c.heartRate)).toBeGreaterThan(0);
        await page.waitForTimeout(8_000);
        await rig.screenshot("ride-cockpit");
        await endEarly(r, () => rig.screenshot("ride-paused"));

        await page.getByRole("heading", { name: RIDE_WORKOUT.name }).waitFor({ timeout: 30_000 });
        await page.getByText(s.results.outcomes.ended_early).waitFor();
        const figures = await page.evaluate(() => document.body.innerText);
        expect(figures).toMatch(new RegExp(`${s.results.averagePower}\\n\\d+\\sW`));
        expect(figures).toMatch(new RegExp(`${s.results.averageHeartRate}\\n\\d+\\sbpm`));
        await rig.screenshot("ride-results");

        await button(s.results.done).click();
        await page.getByRole("tab", { name: s.history.title }).click();
        const row = button(/, tiempo activo \d+:\d\d(, |$)/);
        await row.waitFor();
        expect(await row.getAttribute("aria-label")).toContain(RIDE_WORKOUT.name);
        await rig.screenshot("ride-history");
        rig.assertClean();
      },
      BROWSER_TIMEOUT,
    );
  },
);
