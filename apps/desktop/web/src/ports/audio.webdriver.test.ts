// @vitest-environment node
// The Linux web view's audio as the coach uses it: an MP3 blob, an AudioContext and the voices.
import { afterAll, expect, it } from "vitest";
import { describeWith, silentMp3 } from "@corvanta/test-support";
import { launchWebDriver, testHostNeeds, waitFor } from "../webDriver";

const needs = testHostNeeds();
const cleanups: (() => void)[] = [];
afterAll(() => {
  for (const cleanup of cleanups.reverse()) cleanup();
});

const MP3 = Buffer.from(silentMp3(40)).toString("base64");

// Runs an async page script and gives what it passes to its callback.
async function run(
  driver: Awaited<ReturnType<typeof launchWebDriver>>["driver"],
  body: string,
): Promise<unknown> {
  const answer = await driver.request("POST", `/session/${driver.session}/execute/async`, {
    script: `const done = arguments[arguments.length - 1]; ${body}`,
    args: [],
  });
  return answer.value;
}

describeWith("the web view's coach audio (WebKitWebDriver, test host)", needs, (testHost) => {
  it("plays a made MP3 to its end, resumes an AudioContext without a gesture and lists an English voice", async () => {
    const { driver, close } = await launchWebDriver("corvanta-audio-");
    cleanups.push(close);
    await driver.start(testHost, ["--automation", "--simulated-devices"]);
    await waitFor("the page", 20_000, () =>
      driver.execute("return window.corvantaPlatform || null"),
    );

    const played = await run(
      driver,
      `const bytes = Uint8Array.from(atob(${JSON.stringify(MP3)}), (c) => c.charCodeAt(0));
       const url = URL.createObjectURL(new Blob([bytes], { type: "audio/mpeg" }));
       const audio = new Audio();
       const timer = setTimeout(() => done("no end"), 10000);
       audio.onended = () => { clearTimeout(timer); URL.revokeObjectURL(url); done("ended"); };
       audio.onerror = () => { clearTimeout(timer); done("error " + (audio.error && audio.error.code)); };
       audio.src = url;
       audio.play().catch((e) => { clearTimeout(timer); done("refused " + e.name); });`,
    );
    expect(played).toBe("ended");

    const resumed = await run(
      driver,
      `const context = new (window.AudioContext || window.webkitAudioContext)();
       context.resume().then(() => done(context.state), (e) => done("refused " + e.name));
       setTimeout(() => done(context.state), 3000);`,
    );
    expect(resumed).toBe("running");

    const voices = await run(
      driver,
      `const list = () => speechSynthesis.getVoices().map((v) => v.lang);
       if (list().length > 0) done(list());
       else { speechSynthesis.onvoiceschanged = () => done(list()); setTimeout(() => done(list()), 5000); }`,
    );
    expect((voices as string[]).some((lang) => lang.toLowerCase().startsWith("en"))).toBe(true);
    await driver.end();
  });
});
