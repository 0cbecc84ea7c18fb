// Prints what the scope filters cost on their worst known inputs at the length limits.
// Run: npm run bench -w @corvanta/mobile
import { performance } from "node:perf_hooks";
import { breaksCoachScope, hasTrainingContext, isWorkoutRequest } from "../index";

const ROUNDS = 20;

function fill(prefix: string, run: string, length: number): string {
  return prefix + run.repeat(Math.ceil(length / run.length)).slice(0, length - prefix.length);
}

const cases: [string, (text: string) => boolean, string][] = [
  ["breaksCoachScope, 2,400 x '@'", breaksCoachScope, "@".repeat(2400)],
  ["breaksCoachScope, 1,200 x 'a@'", breaksCoachScope, "a@".repeat(1200)],
  ["breaksCoachScope, 2,400 letters", breaksCoachScope, "a".repeat(2400)],
  ["breaksCoachScope, 2,400 x 'a-'", breaksCoachScope, "a-".repeat(1200)],
  ["breaksCoachScope, 1,200 x 'y '", breaksCoachScope, "y ".repeat(1200)],
  [
    "hasTrainingContext, 1,690 with '@'",
    hasTrainingContext,
    fill("Rodada de 30 minutos ", "@", 1690),
  ],
  ["hasTrainingContext, 1,700 x 'and '", hasTrainingContext, fill("ride ", "and ", 1700)],
  ["isWorkoutRequest, 500 x 'a@'", isWorkoutRequest, fill("Rodada de 30 minutos ", "a@", 500)],
];

for (const [name, check, text] of cases) {
  const answer = check(text);
  const started = performance.now();
  for (let round = 0; round < ROUNDS; round += 1) check(text);
  const each = (performance.now() - started) / ROUNDS;
  console.log(`${name}: ${each.toFixed(3)} ms per call (answer ${String(answer)})`);
}
