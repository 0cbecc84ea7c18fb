/** The shortest password the rider may choose. */
export const MIN_PASSWORD_LENGTH = 8;

/** Seconds the sign-in screens wait before offering to send a code again. */
export const CODE_RESEND_SECONDS = 60;

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/u;

/** Whether the trimmed text is an e-mail address whose domain part holds a ".". */
export function validEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}
