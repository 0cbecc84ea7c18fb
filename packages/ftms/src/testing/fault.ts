/** The failed result a decoder returns for one issue. */
export const fault = (path: string, code: string, message: string) => ({
  ok: false,
  issues: [{ path, code, message }],
});
