import { parseRiderAccountId } from "@corvanta/domain";
import { fieldOf } from "../backend/answers";
import type { RiderAccount } from "./types";

/** The account of a backend user, or null when the user does not qualify. */
export function riderAccountOf(user: unknown): RiderAccount | null {
  const rawId = fieldOf(user, "id");
  if (typeof rawId !== "string") return null;
  const id = rawId.toLowerCase();
  if (!parseRiderAccountId(id).ok) return null;
  const email = fieldOf(user, "email");
  const providers = fieldOf(fieldOf(user, "app_metadata"), "providers");
  const has = (name: string) => Array.isArray(providers) && providers.includes(name);
  return Object.freeze({
    id,
    email: typeof email === "string" ? email : null,
    hasPassword: Array.isArray(providers) ? has("email") : true,
    hasGoogle: has("google"),
    hasApple: has("apple"),
  });
}

/** Whether two accounts agree in all five fields. */
export function sameAccount(a: RiderAccount | null, b: RiderAccount | null): boolean {
  if (a === null || b === null) return a === b;
  return (
    a.id === b.id &&
    a.email === b.email &&
    a.hasPassword === b.hasPassword &&
    a.hasGoogle === b.hasGoogle &&
    a.hasApple === b.hasApple
  );
}
