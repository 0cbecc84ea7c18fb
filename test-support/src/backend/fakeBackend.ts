import { createHash, randomBytes, randomUUID } from "node:crypto";
import { silentMp3 } from "../silentMp3";

/** One HTTP request as the fake backend receives it. */
export interface FakeRequest {
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: Uint8Array | null;
}

/** One HTTP answer of the fake backend. */
export interface FakeAnswer {
  readonly status: number;
  readonly headers?: Readonly<Record<string, string>>;
  readonly json?: unknown;
  readonly bytes?: Uint8Array;
}

/** A logged call: the request with its body as text. */
export interface LoggedCall {
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: string | null;
  readonly status: number;
}

/** A scripted route: answer (or delay, or stall) the next `times` matching calls. */
export interface RouteScript {
  readonly status?: number;
  readonly json?: unknown;
  readonly headers?: Readonly<Record<string, string>>;
  /** Waits this long before answering (with the script's answer, or the real one when none is given). */
  readonly delayMs?: number;
  /** Never answers until `releaseStalled` or `reset`. */
  readonly stall?: boolean;
  /** How many matching calls the script takes; every one when absent. */
  times?: number;
}

export interface FakeUser {
  id: string;
  email: string | null;
  password: string | null;
  confirmedAt: string | null;
  createdAt: string;
  identities: { id: string; identity_id: string; provider: string }[];
  provider: string;
}

/** The signed-in caller of a function handler. */
export interface FunctionCall {
  readonly user: FakeUser | null;
  readonly body: unknown;
  readonly backend: FakeBackendCore;
}

export type FunctionHandler = (call: FunctionCall) => FakeAnswer | Promise<FakeAnswer>;

interface Session {
  readonly id: string;
  readonly userId: string;
  access: string;
  refresh: string;
  revoked: boolean;
}

export const FAKE_PUBLISHABLE_KEY = "sb_publishable_test";

const TABLES = [
  "rides",
  "ftp_records",
  "rider_workouts",
  "ride_consents",
  "workout_version_contents",
] as const;
const REFERENCES: readonly { table: string; column: string; target: string }[] = [
  { table: "rides", column: "ftp_record_id", target: "ftp_records" },
  { table: "rides", column: "rider_workout_id", target: "rider_workouts" },
];
const PROBE_RIDE_ID = "00000000-0000-7000-8000-000000000000";

const INSTANT = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?(?:Z|[+-]\d\d:\d\d)$/;
const TIMESTAMP_COLUMNS = new Set(["started_at", "ended_at", "effective_at"]);

/** An instant in the database's own form: "+00:00" for UTC, sub-second digits as given. */
function databaseInstant(value: unknown): unknown {
  if (typeof value !== "string" || !INSTANT.test(value) || Number.isNaN(Date.parse(value))) return value;
  const iso = new Date(Date.parse(value)).toISOString();
  const fraction = /\.(\d+)/.exec(value)?.[1];
  const whole = iso.slice(0, 19);
  return `${whole}${fraction && Number(fraction) !== 0 ? `.${fraction}` : ""}+00:00`;
}

/** Compares a cell and a filter operand: instants as instants, everything else as text. */
function compareCell(cell: unknown, operand: string): number {
  if (typeof cell === "string" && INSTANT.test(cell) && INSTANT.test(operand)) return Date.parse(cell) - Date.parse(operand);
  const left = String(cell);
  return left < operand ? -1 : left > operand ? 1 : 0;
}

/** Splits at commas outside parentheses. */
function topLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "(") depth++;
    else if (text[i] === ")") depth--;
    else if (text[i] === "," && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/** Whether a row meets one PostgREST condition: "col.op.value", "and(...)" or "or(...)". */
function meets(row: Record<string, unknown>, condition: string): boolean {
  const group = /^(and|or)\((.*)\)$/.exec(condition);
  if (group) {
    const parts = topLevel(group[2]!);
    return group[1] === "and" ? parts.every((part) => meets(row, part)) : parts.some((part) => meets(row, part));
  }
  const [column, op, ...rest] = condition.split(".");
  return opHolds(row[column!], op!, rest.join("."));
}

function opHolds(cell: unknown, op: string, operand: string): boolean {
  if (op === "eq") return compareCell(cell, operand) === 0;
  if (op === "gt") return compareCell(cell, operand) > 0;
  if (op === "lt") return compareCell(cell, operand) < 0;
  return false;
}

const b64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
const text = (body: Uint8Array | null) =>
  body === null ? null : Buffer.from(body).toString("utf8");
const authError = (status: number, code: string, msg = code): FakeAnswer => ({
  status,
  json: { code: status, error_code: code, msg },
});
const restError = (status: number, code: string, message = code): FakeAnswer => ({
  status,
  json: { code, message, details: null, hint: null },
});
const storageError = (statusCode: string, error: string): FakeAnswer => ({
  status: 400,
  json: { statusCode, error, message: error },
});
const functionError = (status: number, code: string): FakeAnswer => ({
  status,
  json: { error: { code, message: code } },
});

function parseJson(body: Uint8Array | null): unknown {
  try {
    return body === null ? null : JSON.parse(Buffer.from(body).toString("utf8"));
  } catch {
    return undefined;
  }
}

const field = (value: unknown, key: string): unknown =>
  typeof value === "object" && value !== null ? (value as Record<string, unknown>)[key] : undefined;

/** What the fake's AI functions answer; tests change it or script the routes. */
export interface FakeAiSettings {
  /** Whether the account may use the AI functions. */
  enabled: boolean;
  /** The design answered to every workout request. */
  design: unknown;
  /** The four analysis texts. */
  analysis: Readonly<Record<string, string>>;
  /** The answer SDP for an offer; the coach peer of a test replaces it. */
  answerOffer: (offer: string) => string | Promise<string>;
  /** The spoken welcome: base64 MP3 and its transcript. */
  speech: { readonly audioBase64: string; readonly transcript: string };
  /** The usage record answered by "generate-workout/usage". */
  usage: unknown;
  /** Every body each AI function received, by function name. */
  readonly received: Map<string, unknown[]>;
}

const usageFeature = (used: number) => ({
  enabled: true,
  limit: 30,
  used,
  micros: used * 1_000,
  reserveMicros: 2_000,
  failed: 0,
  pending: 0,
  estimated: 0,
});

function defaultAiSettings(): FakeAiSettings {
  return {
    enabled: true,
    design: {
      name: "Zona 2 con tres cambios",
      description: "Rodada suave con tres cambios de ritmo.",
      segments: [
        { durationSeconds: 600, startFtpPercent: 50, endFtpPercent: 65 },
        { durationSeconds: 60, startFtpPercent: 105, endFtpPercent: 105 },
        { durationSeconds: 600, startFtpPercent: 65, endFtpPercent: 65 },
      ],
      timedInstructions: [{ tickSeconds: 600, text: "Sube el ritmo" }],
    },
    analysis: {
      headline: "Buena rodada",
      strength: "Mantuviste la cadencia.",
      review: "Los bloques quedaron cerca del objetivo.",
      next: "Descansa mañana.",
    },
    answerOffer: () => "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n",
    speech: {
      audioBase64: Buffer.from(silentMp3()).toString("base64"),
      transcript: "Bienvenido a tu rodada de veinte minutos.",
    },
    usage: {
      resets: "2027-01-01",
      budgetMicros: 1_000_000,
      spentMicros: 10_000,
      features: {
        generate_workout: usageFeature(4),
        analyze_ride: usageFeature(2),
        coach_session_open: usageFeature(3),
        coach_session_speak: usageFeature(1),
      },
    },
    received: new Map(),
  };
}

export interface FakeBackendOptions {
  /** Seconds an access token lives. */
  readonly accessTtlSeconds?: number;
  /** Rows of `workout_version_contents` (the generated catalog's, see `generatedCatalogRows`). */
  readonly catalog?: readonly Record<string, unknown>[];
  /** The fake's wall clock in ms. */
  readonly now?: () => number;
}

/** The fake backend's state and request handling, without a server. */
export class FakeBackendCore {
  readonly users = new Map<string, FakeUser>();
  readonly sessions: Session[] = [];
  readonly mailbox: { email: string; code: string; purpose: "signup" | "recovery" }[] = [];
  readonly tables = new Map<string, Record<string, unknown>[]>(TABLES.map((name) => [name, []]));
  readonly objects = new Map<string, Uint8Array>();
  readonly functions = new Map<string, FunctionHandler>();
  readonly ai: FakeAiSettings = defaultAiSettings();
  readonly calls: LoggedCall[] = [];
  /** Every access and refresh token issued, oldest first, also those rotated away. */
  readonly issued: { readonly access: string[]; readonly refresh: string[] } = {
    access: [],
    refresh: [],
  };
  readonly providerAccounts = new Map<string, { identityId: string; email: string }>();
  accessTtlSeconds: number;
  private readonly now: () => number;
  private readonly scripts: { route: string; script: RouteScript }[] = [];
  private readonly stalled = new Set<() => void>();
  private readonly codes = new Map<string, { challenge: string; userId: string }>();

  constructor(options: FakeBackendOptions = {}) {
    this.accessTtlSeconds = options.accessTtlSeconds ?? 3600;
    this.now = options.now ?? Date.now;
    this.functions.set("ride-sync/attest", (call) => this.attest(call));
    this.functions.set("ride-sync/consent", (call) => this.consent(call));
    this.functions.set("ride-sync/account-delete", (call) => this.deleteAccount(call));
    const ai = (name: string, answer: (body: unknown) => unknown) =>
      this.functions.set(name, async ({ user, body }) => {
        if (!user) return functionError(401, "unauthorized");
        this.ai.received.set(name, [...(this.ai.received.get(name) ?? []), body]);
        const access = name.endsWith("/access");
        if (!access && !this.ai.enabled) return functionError(403, "not_enabled");
        return { status: 200, json: await answer(body) };
      });
    ai("generate-workout", () => ({ workout: this.ai.design }));
    ai("generate-workout/access", () => ({ enabled: this.ai.enabled }));
    ai("generate-workout/analyze-ride", () => this.ai.analysis);
    ai("generate-workout/usage", () => this.ai.usage);
    ai("coach-session", async (body) => ({
      answer: await this.ai.answerOffer(String(field(body, "offer"))),
    }));
    ai("coach-session/access", () => ({ enabled: this.ai.enabled }));
    ai("coach-session/speak", () => this.ai.speech);
    if (options.catalog) this.tables.get("workout_version_contents")!.push(...options.catalog.map((row) => ({ ...row })));
  }

  /** Receipts the consent function recorded, by receipt id, as canonical text of their body. */
  private readonly receipts = new Map<string, string>();
  /** Objects the attestation accepted: "<owner>/<rideId>.fit" with their size and digest. */
  private readonly attested = new Map<string, { byteCount: number; sha256: string }>();

  /** The recorded cloud-rides consent of a user: "affirmed", "withdrawn" or null. */
  consentOf(userId: string): unknown {
    return this.tables.get("ride_consents")!.find((row) => row.rider_id === userId)?.state ?? null;
  }

  /** Adds a user; confirmed unless told otherwise. */
  addUser(
    email: string,
    password: string,
    options: { confirmed?: boolean; id?: string } = {},
  ): FakeUser {
    const user: FakeUser = {
      id: options.id ?? randomUUID(),
      email,
      password,
      confirmedAt: options.confirmed === false ? null : new Date(this.now()).toISOString(),
      createdAt: new Date(this.now()).toISOString(),
      identities: [],
      provider: "email",
    };
    user.identities.push({ id: user.id, identity_id: randomUUID(), provider: "email" });
    this.users.set(user.id, user);
    return user;
  }

  /** Scripts the route "METHOD /path" (query ignored); later scripts of the same route wait their turn. */
  script(route: string, script: RouteScript): this {
    this.scripts.push({ route, script: { ...script } });
    return this;
  }

  /** Drops every script and answers stalled calls with a 503. */
  reset(): this {
    this.scripts.length = 0;
    this.releaseStalled();
    return this;
  }

  releaseStalled(): void {
    for (const release of [...this.stalled]) release();
    this.stalled.clear();
  }

  /** The last code the mailbox holds for an address. */
  codeFor(email: string): string | undefined {
    return this.mailbox.filter((mail) => mail.email === email.toLowerCase()).at(-1)?.code;
  }

  /** The live (not revoked) sessions. */
  liveSessions(): readonly Session[] {
    return this.sessions.filter((session) => !session.revoked);
  }

  async handle(request: FakeRequest): Promise<FakeAnswer> {
    const route = `${request.method} ${request.path}`;
    const entry = this.scripts.find(
      (item) => item.route === route && (item.script.times === undefined || item.script.times > 0),
    );
    let answer: FakeAnswer | undefined;
    if (entry) {
      const { script } = entry;
      if (script.times !== undefined) script.times -= 1;
      if (script.stall) {
        await new Promise<void>((resolve) => this.stalled.add(resolve));
        answer = { status: 503, json: { message: "stalled" } };
      } else {
        if (script.delayMs) await new Promise((resolve) => setTimeout(resolve, script.delayMs));
        if (script.status !== undefined)
          answer = { status: script.status, json: script.json, headers: script.headers };
      }
    }
    answer ??= await this.route(request);
    this.calls.push({ ...request, body: text(request.body), status: answer.status });
    return answer;
  }

  private route(request: FakeRequest): FakeAnswer | Promise<FakeAnswer> {
    const { path } = request;
    if (path.startsWith("/auth/v1/")) return this.auth(request);
    if (path.startsWith("/rest/v1/")) return this.rest(request);
    if (path.startsWith("/storage/v1/object/")) return this.storage(request);
    if (path.startsWith("/functions/v1/")) return this.invoke(request);
    return { status: 404, json: { message: "no route" } };
  }

  // Who calls: a user for a live access token, null for the publishable key; a local handle or a dead token is refused.
  private caller(
    request: FakeRequest,
  ): { user: FakeUser | null; session: Session | null } | "refused" | "gone" {
    const header = request.headers.authorization;
    if (header === undefined) return { user: null, session: null };
    const token = header.startsWith("Bearer ") ? header.slice(7) : "";
    if (token === FAKE_PUBLISHABLE_KEY) return { user: null, session: null };
    const session = this.sessions.find((item) => item.access === token && !item.revoked);
    if (!session) return "refused";
    const exp = Number(
      field(JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString()), "exp"),
    );
    if (exp * 1000 <= this.now()) return "refused";
    const user = this.users.get(session.userId);
    return user ? { user, session } : "gone";
  }

  /** The user a live access token belongs to, or null. */
  userOfToken(token: string): FakeUser | null {
    const who = this.caller({
      method: "GET",
      path: "",
      query: "",
      headers: { authorization: `Bearer ${token}` },
      body: null,
    });
    return typeof who === "object" ? who.user : null;
  }

  private userJson(user: FakeUser): Record<string, unknown> {
    const providers = [...new Set(user.identities.map((identity) => identity.provider))];
    return {
      id: user.id,
      aud: "authenticated",
      role: "authenticated",
      email: user.email,
      email_confirmed_at: user.confirmedAt,
      confirmed_at: user.confirmedAt,
      app_metadata: { provider: user.provider, providers },
      user_metadata: {},
      identities: user.identities.map((identity) => ({
        ...identity,
        user_id: user.id,
        identity_data: {},
      })),
      created_at: user.createdAt,
      updated_at: user.createdAt,
    };
  }

  private accessToken(user: FakeUser, sessionId: string): string {
    const iat = Math.floor(this.now() / 1000);
    const payload = {
      sub: user.id,
      exp: iat + this.accessTtlSeconds,
      iat,
      session_id: sessionId,
      role: "authenticated",
      aud: "authenticated",
      email: user.email,
    };
    return `${b64url({ alg: "HS256", typ: "JWT" })}.${b64url(payload)}.${randomBytes(32).toString("base64url")}`;
  }

  private issue(user: FakeUser): FakeAnswer {
    const session: Session = {
      id: randomUUID(),
      userId: user.id,
      access: "",
      refresh: randomBytes(12).toString("hex"),
      revoked: false,
    };
    session.access = this.accessToken(user, session.id);
    this.sessions.push(session);
    this.issued.access.push(session.access);
    this.issued.refresh.push(session.refresh);
    return this.sessionAnswer(session, user);
  }

  private sessionAnswer(session: Session, user: FakeUser): FakeAnswer {
    const iat = Math.floor(this.now() / 1000);
    return {
      status: 200,
      json: {
        access_token: session.access,
        token_type: "bearer",
        expires_in: this.accessTtlSeconds,
        expires_at: iat + this.accessTtlSeconds,
        refresh_token: session.refresh,
        user: this.userJson(user),
      },
    };
  }

  private findByEmail(email: unknown): FakeUser | undefined {
    if (typeof email !== "string") return undefined;
    return [...this.users.values()].find(
      (user) => user.email?.toLowerCase() === email.toLowerCase(),
    );
  }

  private mail(email: string, purpose: "signup" | "recovery"): void {
    const code = String(100000 + (randomBytes(4).readUInt32BE() % 900000));
    this.mailbox.push({ email: email.toLowerCase(), code, purpose });
  }

  private auth(request: FakeRequest): FakeAnswer {
    const body = parseJson(request.body);
    const route = `${request.method} ${request.path.slice("/auth/v1".length)}`;
    const grant = new URLSearchParams(request.query).get("grant_type");
    switch (route) {
      case "POST /token":
        return this.token(grant, body);
      case "GET /authorize":
        return this.authorize(new URLSearchParams(request.query));
      case "POST /signup": {
        const email = field(body, "email");
        const password = field(body, "password");
        if (typeof email !== "string" || !email.includes("@"))
          return authError(400, "email_address_invalid");
        if (typeof password !== "string" || password.length < 8)
          return authError(422, "weak_password");
        const existing = this.findByEmail(email);
        if (existing?.confirmedAt) return authError(422, "user_already_exists");
        const user = existing ?? this.addUser(email, password, { confirmed: false });
        user.password = password;
        this.mail(email, "signup");
        return { status: 200, json: this.userJson(user) };
      }
      case "POST /resend": {
        const email = field(body, "email");
        if (typeof email === "string" && this.findByEmail(email)) this.mail(email, "signup");
        return { status: 200, json: {} };
      }
      case "POST /recover": {
        const email = field(body, "email");
        if (typeof email === "string" && this.findByEmail(email)) this.mail(email, "recovery");
        return { status: 200, json: {} };
      }
      case "POST /verify": {
        const email = String(field(body, "email") ?? "").toLowerCase();
        const token = field(body, "token");
        const type = field(body, "type");
        const mail = this.mailbox.find(
          (item) => item.email === email && item.code === token && item.purpose === type,
        );
        const user = this.findByEmail(email);
        if (!mail || !user) return authError(403, "otp_expired", "Token has expired or is invalid");
        this.mailbox.splice(this.mailbox.indexOf(mail), 1);
        user.confirmedAt ??= new Date(this.now()).toISOString();
        return this.issue(user);
      }
      case "GET /user":
      case "PUT /user": {
        const who = this.caller(request);
        if (who === "gone")
          return authError(403, "user_not_found", "User from sub claim in JWT does not exist");
        if (who === "refused" || who.user === null) return authError(401, "bad_jwt", "invalid JWT");
        if (request.method === "PUT") {
          const password = field(body, "password");
          if (typeof password === "string") {
            if (password.length < 8) return authError(422, "weak_password");
            if (password === who.user.password) return authError(422, "same_password");
            who.user.password = password;
          }
        }
        return { status: 200, json: this.userJson(who.user) };
      }
      case "POST /logout": {
        const who = this.caller(request);
        if (typeof who !== "object" || who.session === null)
          return authError(401, "bad_jwt", "invalid JWT");
        who.session.revoked = true;
        return { status: 204 };
      }
      default:
        return authError(404, "not_found");
    }
  }

  private token(grant: string | null, body: unknown): FakeAnswer {
    if (grant === "password") {
      const user = this.findByEmail(field(body, "email"));
      if (!user || user.password === null || user.password !== field(body, "password")) {
        return authError(400, "invalid_credentials", "Invalid login credentials");
      }
      if (!user.confirmedAt) return authError(400, "email_not_confirmed", "Email not confirmed");
      return this.issue(user);
    }
    if (grant === "refresh_token") {
      const session = this.sessions.find((item) => item.refresh === field(body, "refresh_token"));
      const user = session && this.users.get(session.userId);
      if (!session || session.revoked || !user)
        return authError(400, "refresh_token_not_found", "Invalid Refresh Token");
      session.refresh = randomBytes(12).toString("hex");
      session.access = this.accessToken(user, session.id);
      this.issued.access.push(session.access);
      this.issued.refresh.push(session.refresh);
      return this.sessionAnswer(session, user);
    }
    if (grant === "pkce") {
      const code = this.codes.get(String(field(body, "auth_code")));
      const verifier = field(body, "code_verifier");
      if (!code || typeof verifier !== "string") return authError(400, "flow_state_not_found");
      this.codes.delete(String(field(body, "auth_code")));
      const challenge = createHash("sha256").update(verifier).digest("base64url");
      const user = this.users.get(code.userId);
      if (challenge !== code.challenge || !user) return authError(400, "bad_code_verifier");
      return this.issue(user);
    }
    return authError(400, "unsupported_grant_type");
  }

  // The provider account signs in at once (the test is the browser): a code bound to the challenge.
  private authorize(query: URLSearchParams): FakeAnswer {
    const provider = query.get("provider") ?? "";
    const account = this.providerAccounts.get(provider);
    const redirect = query.get("redirect_to");
    const challenge = query.get("code_challenge");
    if (!account || !redirect || !challenge || query.get("code_challenge_method") !== "s256") {
      return authError(400, "validation_failed");
    }
    let user = [...this.users.values()].find((item) =>
      item.identities.some((i) => i.provider === provider && i.id === account.identityId),
    );
    if (!user) {
      user =
        this.findByEmail(account.email) ?? this.addUser(account.email, "", { id: randomUUID() });
      if (
        user.identities.every((identity) => identity.provider === "email") &&
        user.password === ""
      )
        user.password = null;
      user.identities.push({ id: account.identityId, identity_id: randomUUID(), provider });
      if (user.password === null) user.provider = provider;
    }
    const code = randomUUID();
    this.codes.set(code, { challenge, userId: user.id });
    const location = new URL(redirect);
    location.searchParams.set("code", code);
    return { status: 302, headers: { location: location.toString() } };
  }

  private rest(request: FakeRequest): FakeAnswer {
    const name = request.path.slice("/rest/v1/".length);
    const rows = this.tables.get(name);
    if (!rows) return restError(404, "PGRST205", "table not found");
    const profile = request.headers["accept-profile"] ?? request.headers["content-profile"];
    if (profile !== "api") return restError(406, "PGRST106", "schema must be api");
    const who = this.caller(request);
    if (typeof who !== "object") return restError(401, "PGRST301", "JWT expired");
    const params = new URLSearchParams(request.query);
    const representation = (request.headers.prefer ?? "").includes("return=representation");
    const userId = who.user?.id ?? null;
    const mine = (row: Record<string, unknown>) =>
      name === "workout_version_contents" || row.rider_id === userId;
    const filters = [...params].filter(
      ([key]) => !["select", "order", "limit", "columns", "offset"].includes(key),
    );
    const matches = (row: Record<string, unknown>) =>
      filters.every(([key, value]) => {
        if (key === "or" || key === "and") return meets(row, `${key}${value}`);
        const dot = value.indexOf(".");
        return opHolds(row[key], value.slice(0, dot), value.slice(dot + 1));
      });
    const columns = topLevel(params.get("select") ?? "*");
    const embedded = columns
      .map((column) => /^(\w+)!inner\((.*)\)$/.exec(column))
      .filter((found): found is RegExpExecArray => found !== null)
      .map(([, target, inner]) => ({
        target: target!,
        inner: topLevel(inner!),
        via: REFERENCES.find((reference) => reference.table === name && reference.target === target)?.column,
      }));
    const joined = (row: Record<string, unknown>, target: string, via: string | undefined) =>
      via === undefined ? undefined : this.tables.get(target)?.find((item) => item.id === row[via]);
    const project = (row: Record<string, unknown>) => {
      if (columns.length === 1 && columns[0] === "*") return { ...row };
      const out: Record<string, unknown> = {};
      for (const column of columns) {
        const join = embedded.find((item) => column.startsWith(`${item.target}!`));
        if (join) {
          const target = joined(row, join.target, join.via)!;
          out[join.target] = Object.fromEntries(join.inner.map((inner) => [inner, target[inner] ?? null]));
        } else out[column] = row[column] ?? null;
      }
      return out;
    };

    if (request.method === "GET") {
      let found = rows.filter(
        (row) => mine(row) && matches(row) && embedded.every((join) => joined(row, join.target, join.via) !== undefined),
      );
      const order = params.get("order");
      if (order) {
        const keys = order.split(",").map((part) => part.split("."));
        found = [...found].sort((a, b) => {
          for (const [column, direction] of keys) {
            const cell = b[column!];
            const compared = compareCell(a[column!], typeof cell === "string" ? cell : String(cell));
            if (compared !== 0) return direction === "desc" ? -compared : compared;
          }
          return 0;
        });
      }
      const limit = params.get("limit");
      if (limit !== null) found = found.slice(0, Number(limit));
      return { status: 200, json: found.map(project) };
    }
    if (request.method === "POST") {
      const body = parseJson(request.body);
      const incoming = (Array.isArray(body) ? body : [body]) as Record<string, unknown>[];
      if (userId === null) return restError(401, "42501", "permission denied");
      for (const row of incoming) {
        if (row.rider_id !== userId)
          return restError(403, "42501", "new row violates row-level security policy");
        if (rows.some((existing) => existing.id === row.id))
          return restError(409, "23505", "duplicate key value violates unique constraint");
        for (const reference of REFERENCES.filter((r) => r.table === name)) {
          const target = row[reference.column];
          if (
            target != null &&
            !this.tables.get(reference.target)!.some((item) => item.id === target)
          ) {
            return restError(409, "23503", "violates foreign key constraint");
          }
        }
        if (name === "rides" && this.consentOf(userId) !== "affirmed") {
          return restError(403, "42501", "ride data needs the rider's consent");
        }
        if (name === "rides") {
          const attested = this.attested.get(`${userId}/${String(row.id)}.fit`);
          if (!attested || attested.byteCount !== row.file_byte_count || attested.sha256 !== row.file_sha256) {
            return restError(400, "23514", "new row violates check constraint \"rides_file_attested\"");
          }
        }
      }
      // The table's own defaults, as the database fills them.
      const createdAt = new Date(this.now()).toISOString();
      const stored = incoming.map((row) =>
        Object.fromEntries(
          Object.entries(name === "rider_workouts" ? { created_at: createdAt, ...row } : row).map(([key, cell]) => [
            key,
            TIMESTAMP_COLUMNS.has(key) ? databaseInstant(cell) : cell,
          ]),
        ),
      );
      rows.push(...stored);
      return representation ? { status: 201, json: stored.map(project) } : { status: 201 };
    }
    if (request.method === "PATCH" || request.method === "DELETE") {
      if (userId === null) return restError(401, "42501", "permission denied");
      const hit = rows.filter((row) => mine(row) && matches(row));
      if (request.method === "DELETE") {
        for (const row of hit) {
          const referenced = REFERENCES.some(
            (reference) =>
              reference.target === name &&
              this.tables.get(reference.table)!.some((item) => item[reference.column] === row.id),
          );
          if (referenced) return restError(409, "23503", "still referenced");
        }
        for (const row of hit) rows.splice(rows.indexOf(row), 1);
      } else {
        const patch = parseJson(request.body) as Record<string, unknown>;
        for (const row of hit) Object.assign(row, patch);
      }
      return representation ? { status: 200, json: hit.map(project) } : { status: 204 };
    }
    return restError(405, "PGRST100", "method not allowed");
  }

  private storage(request: FakeRequest): FakeAnswer {
    const who = this.caller(request);
    if (typeof who !== "object") return storageError("401", "Unauthorized");
    const prefix = "/storage/v1/object/";
    const rest = request.path.slice(prefix.length).replace(/^authenticated\//u, "");
    if (request.method === "DELETE" && rest === "ride-files") {
      const names = field(parseJson(request.body), "prefixes");
      const removed = (Array.isArray(names) ? names : []).filter(
        (name) => typeof name === "string" && this.objects.delete(name),
      );
      return { status: 200, json: removed.map((name) => ({ name })) };
    }
    if (!rest.startsWith("ride-files/")) return storageError("404", "Bucket not found");
    const name = rest.slice("ride-files/".length);
    if (who.user === null || !name.startsWith(`${who.user.id}/`))
      return storageError("403", "Unauthorized");
    if (request.method === "POST") {
      if (this.consentOf(who.user.id) !== "affirmed") return storageError("403", "Unauthorized");
      if (this.objects.has(name)) return storageError("409", "Duplicate");
      this.objects.set(name, request.body ?? new Uint8Array());
      return { status: 200, json: { Key: `ride-files/${name}`, Id: randomUUID() } };
    }
    if (request.method === "GET") {
      const bytes = this.objects.get(name);
      return bytes ? { status: 200, bytes } : storageError("404", "Object not found");
    }
    return storageError("400", "Invalid request");
  }

  private async invoke(request: FakeRequest): Promise<FakeAnswer> {
    const name = request.path.slice("/functions/v1/".length);
    const handler = this.functions.get(name);
    if (!handler) return functionError(404, "not_found");
    const who = this.caller(request);
    if (typeof who !== "object") return functionError(401, "unauthorized");
    return handler({ user: who.user, body: parseJson(request.body), backend: this });
  }

  private attest({ user, body }: FunctionCall): FakeAnswer {
    if (!user) return functionError(401, "unauthorized");
    const rideId = field(body, "rideId");
    const stored = this.objects.get(`${user.id}/${String(rideId)}.fit`);
    if (rideId === PROBE_RIDE_ID || !stored) return functionError(404, "object_not_found");
    if (this.consentOf(user.id) !== "affirmed") return functionError(403, "consent_required");
    const sha = createHash("sha256").update(stored).digest("hex");
    if (stored.length !== field(body, "byteCount") || sha !== field(body, "sha256")) return functionError(409, "object_conflict");
    const key = `${user.id}/${String(rideId)}.fit`;
    if (this.attested.has(key)) return { status: 200, json: { outcome: "no_change" } };
    this.attested.set(key, { byteCount: stored.length, sha256: sha });
    return { status: 200, json: { outcome: "completed" } };
  }

  private consent({ user, body }: FunctionCall): FakeAnswer {
    if (!user) return functionError(401, "unauthorized");
    const state = field(body, "action");
    if (state !== "affirmed" && state !== "withdrawn") return functionError(400, "invalid_request");
    const receiptId = field(body, "receiptId");
    if (typeof receiptId === "string") {
      const canonical = JSON.stringify(Object.entries(body as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : 1)));
      const known = this.receipts.get(`${user.id}:${receiptId}`);
      if (known !== undefined) return known === canonical ? { status: 200, json: { state } } : functionError(409, "idempotency_conflict");
      this.receipts.set(`${user.id}:${receiptId}`, canonical);
    }
    const rows = this.tables.get("ride_consents")!;
    const existing = rows.find((row) => row.rider_id === user.id);
    if (existing) existing.state = state;
    else rows.push({ rider_id: user.id, state });
    return { status: 200, json: { state } };
  }

  private deleteAccount({ user }: FunctionCall): FakeAnswer {
    if (!user) return functionError(401, "unauthorized");
    this.users.delete(user.id);
    for (const [name, rows] of this.tables)
      this.tables.set(
        name,
        rows.filter((row) => row.rider_id !== user.id),
      );
    return { status: 200, json: { outcome: "deleted" } };
  }
}
