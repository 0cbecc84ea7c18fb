import { blobBytes, fieldOf, functionAnswer } from "./answers";
import { platformTimers, settleWithin, TIMED_OUT, type Timers } from "./deadline";
import type {
  BackendClient,
  RideLookup,
  WorkoutInsert,
  RemoteFailure,
  RemoteResult,
  RemoteRow,
  RideSyncRemote,
  RideSyncRemoteOptions,
} from "./types";

/** The default deadline of each remote operation. */
export const REMOTE_TIMEOUT_MS = 30_000;

/** Rows per `listWorkouts` page. */
export const WORKOUT_PAGE_SIZE = 500;

/** The ride id of the session probe; no ride ever has it. */
export const PROBE_RIDE_ID = "00000000-0000-7000-8000-000000000000";

const BUCKET = "ride-files";

interface TableAnswer {
  readonly status: number;
  readonly error: { readonly code?: string } | null;
  readonly data: unknown;
}

const value = <T>(v: T): RemoteResult<T> => ({ ok: true, value: v });
const failure = <T = never>(kind: RemoteFailure): RemoteResult<T> => ({ ok: false, failure: kind });
const TRANSIENT = failure("transient");

// Operations whose deadline passed while their backend call still runs; shared by every remote.
const late = new Set<Promise<unknown>>();

function answerCheck(answer: TableAnswer): RemoteResult<never> | null {
  if (answer.status === 401) return failure("session");
  if (answer.status === 0 || answer.status >= 500) return TRANSIENT;
  return null;
}

function storageStatus(error: unknown): number {
  for (const key of ["statusCode", "status"]) {
    const field = fieldOf(error, key);
    const number = typeof field === "string" && field.trim() !== "" ? Number(field) : field;
    if (typeof number === "number" && Number.isFinite(number)) return number;
  }
  return 0;
}

const constraintClass = (code: string | undefined): boolean =>
  code !== undefined && (code.startsWith("22") || code.startsWith("23"));

const rowsOf = (data: unknown): readonly RemoteRow[] =>
  Array.isArray(data) ? data.filter((row): row is RemoteRow => typeof row === "object" && row !== null) : [];

const sameInstant = (a: unknown, b: unknown): boolean =>
  typeof a === "string" && typeof b === "string" && !Number.isNaN(Date.parse(a)) && Date.parse(a) === Date.parse(b);

/** The ride-sync remote over one backend client; every operation runs within its own deadline. */
export function createSupabaseRideSyncRemote(
  client: BackendClient,
  options: RideSyncRemoteOptions & { readonly timers?: Timers },
): RideSyncRemote {
  const timeoutMs = options.timeoutMs ?? REMOTE_TIMEOUT_MS;
  const timers = options.timers ?? platformTimers;
  const table = (name: string) => client.schema("api").from(name);
  const files = () => client.storage.from(BUCKET);

  async function operate<T>(work: (signal: AbortSignal) => Promise<RemoteResult<T>>): Promise<RemoteResult<T>> {
    const controller = new AbortController();
    const task = work(controller.signal).catch((): RemoteResult<T> => TRANSIENT);
    const answer = await settleWithin(task, timeoutMs, timers);
    if (answer !== TIMED_OUT) return answer;
    controller.abort();
    late.add(task);
    void task.then(() => late.delete(task));
    return TRANSIENT;
  }

  // Whether an empty answer means nothing is there (current) or that the session is gone.
  async function probed<T>(signal: AbortSignal, result: RemoteResult<T>): Promise<RemoteResult<T>> {
    const { error } = await client.functions.invoke("ride-sync/attest", {
      body: { rideId: PROBE_RIDE_ID, byteCount: 1, sha256: "0".repeat(64) },
      signal,
    });
    if (!error) return TRANSIENT;
    const { status, code } = await functionAnswer(error);
    if (status === 401) return failure("session");
    return code === "object_not_found" ? result : TRANSIENT;
  }

  async function selectOne(signal: AbortSignal, name: string, columns: string, id: string): Promise<TableAnswer> {
    return await table(name).select(columns).eq("id", id).limit(1).abortSignal(signal).retry(false);
  }

  const remote: RideSyncRemote = {
    rideExists: (rideId, { confirmAbsence = false } = {}) =>
      operate<RideLookup>(async (signal) => {
        const answer = await selectOne(signal, "rides", "*", rideId);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (answer.error) return TRANSIENT;
        const [row] = rowsOf(answer.data);
        if (row) return value<RideLookup>({ exists: true, row });
        const absent = value<RideLookup>({ exists: false });
        return confirmAbsence ? probed(signal, absent) : absent;
      }),

    insertFtp: (record) =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("ftp_records").insert(record).abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (!answer.error) return value("inserted" as const);
        const code = answer.error.code;
        if (code === "23505") {
          const existing = await selectOne(signal, "ftp_records", "watts,effective_at", record.id);
          if (answerCheck(existing) || existing.error) return TRANSIENT;
          const [row] = rowsOf(existing.data);
          if (!row) return probed(signal, value("conflict" as const));
          const same = row.watts === record.watts && sameInstant(row.effective_at, record.effective_at);
          return value(same ? ("duplicate" as const) : ("conflict" as const));
        }
        return constraintClass(code) ? probed(signal, value("conflict" as const)) : TRANSIENT;
      }),

    uploadFit: (path, bytes) =>
      operate(async () => {
        const { error } = await files().upload(path, bytes, {
          upsert: false,
          contentType: "application/octet-stream",
        });
        if (!error) return value("stored" as const);
        const status = storageStatus(error);
        if (status === 401) return failure("session");
        if (status === 409) return value("duplicate" as const);
        return status === 400 || status === 403 ? value("refused" as const) : TRANSIENT;
      }),

    attest: (body) =>
      operate(async (signal) => {
        const { data, error } = await client.functions.invoke("ride-sync/attest", { body: { ...body }, signal });
        if (!error) {
          const outcome = fieldOf(data, "outcome");
          return outcome === "completed" || outcome === "no_change" ? value(outcome) : TRANSIENT;
        }
        const { status, code } = await functionAnswer(error);
        if (status === 401) return failure("session");
        if (code === "consent_required") return failure("consent");
        return code === "object_conflict" || code === "object_not_found" ? value(code) : TRANSIENT;
      }),

    insertRide: (row) =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("rides").insert(row).abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (!answer.error) return value("inserted" as const);
        const code = answer.error.code;
        if (code === "23505") return value("duplicate" as const);
        if (code === "42501") return probed(signal, failure("consent"));
        return constraintClass(code) ? probed(signal, value("rejected" as const)) : TRANSIENT;
      }),

    readConsent: () =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("ride_consents").select("state").limit(1).abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (answer.error) return TRANSIENT;
        const state = fieldOf(rowsOf(answer.data)[0], "state");
        return state === "affirmed" || state === "withdrawn" ? value(state) : probed(signal, value("none" as const));
      }),

    recordConsent: (body) =>
      operate(async (signal) => {
        const { data, error } = await client.functions.invoke("ride-sync/consent", { body: { ...body }, signal });
        if (!error) {
          const state = fieldOf(data, "state");
          return state === "affirmed" || state === "withdrawn" ? value({ state }) : TRANSIENT;
        }
        const { status, code } = await functionAnswer(error);
        if (status === 401) return failure("session");
        if (code === "forbidden") return value("reauth" as const);
        return code === "idempotency_conflict" ? value("conflict" as const) : TRANSIENT;
      }),

    insertWorkout: (row) =>
      operate<WorkoutInsert>(async (signal) => {
        const answer: TableAnswer = await table("rider_workouts").insert(row).abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (!answer.error) return value({ kind: "inserted" as const });
        const code = answer.error.code;
        const rejected = value({ kind: "rejected" as const });
        if (code === "42501") return probed(signal, rejected);
        if (code === "23505") {
          const existing = await selectOne(signal, "rider_workouts", "*", row.id);
          if (answerCheck(existing) || existing.error) return TRANSIENT;
          const [found] = rowsOf(existing.data);
          return found ? value({ kind: "duplicate" as const, row: found }) : probed(signal, TRANSIENT);
        }
        return constraintClass(code) ? probed(signal, rejected) : TRANSIENT;
      }),

    hideWorkout: (id, hiddenAt) =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("rider_workouts")
          .update({ hidden_at: hiddenAt })
          .eq("id", id)
          .select("id")
          .abortSignal(signal)
          .retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (answer.error) return TRANSIENT;
        const done = value<void>(undefined);
        return rowsOf(answer.data).length > 0 ? done : probed(signal, done);
      }),

    deleteWorkout: (id) =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("rider_workouts").delete().eq("id", id).select("id").abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (!answer.error) {
          const deleted = value("deleted" as const);
          return rowsOf(answer.data).length > 0 ? deleted : probed(signal, deleted);
        }
        return answer.error.code === "23503" ? value("has_rides" as const) : TRANSIENT;
      }),

    listWorkouts: () =>
      operate(async (signal) => {
        const rows: RemoteRow[] = [];
        let after: string | null = null;
        for (;;) {
          let query = table("rider_workouts").select("*").order("id", { ascending: true }).limit(WORKOUT_PAGE_SIZE);
          if (after !== null) query = query.gt("id", after);
          const answer: TableAnswer = await query.abortSignal(signal).retry(false);
          const checked = answerCheck(answer);
          if (checked) return checked;
          if (answer.error || !Array.isArray(answer.data)) return TRANSIENT;
          const page = rowsOf(answer.data);
          rows.push(...page);
          if (page.length < WORKOUT_PAGE_SIZE) return value(rows);
          const last = fieldOf(page[page.length - 1], "id");
          if (typeof last !== "string") return TRANSIENT;
          after = last;
        }
      }),

    deleteFit: (path) =>
      operate(async () => {
        const { error } = await files().remove([path]);
        if (!error) return value<void>(undefined);
        const status = storageStatus(error);
        if (status === 401) return failure("session");
        return status === 404 ? value<void>(undefined) : TRANSIENT;
      }),

    deleteRide: (id) =>
      operate(async (signal) => {
        const answer: TableAnswer = await table("rides").delete().eq("id", id).select("id").abortSignal(signal).retry(false);
        const checked = answerCheck(answer);
        if (checked) return checked;
        if (!answer.error) {
          const deleted = value("deleted" as const);
          return rowsOf(answer.data).length > 0 ? deleted : probed(signal, deleted);
        }
        return answer.error.code === "23001" ? value("blocked" as const) : TRANSIENT;
      }),

    storedFitSha: (path) =>
      operate(async (signal) => {
        const { data, error } = await files().download(path, {}, { cache: "no-store", signal });
        if (!error) return value<string | null>(options.sha256Bytes(await blobBytes(data)));
        const status = storageStatus(error);
        if (status === 401) return failure("session");
        return status === 404 ? value<string | null>(null) : TRANSIENT;
      }),

    settled: async (ms) => {
      const drained = (async () => {
        while (late.size > 0) await Promise.all([...late]);
        return true;
      })();
      return (await settleWithin(drained, ms, timers)) === true;
    },
  };
  return Object.freeze(remote);
}
