const isDigit = (code: number) => code >= 48 && code <= 57;

/** A decimal written [+-]digits[.digits] (".5" and "5." too), else NaN; "" and exponents are NaN. */
export function strictDecimal(text: string): number {
  let i = 0;
  const first = text.charCodeAt(0);
  if (first === 43 || first === 45) i = 1;
  let digits = 0;
  let points = 0;
  for (; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (isDigit(code)) digits += 1;
    else if (code === 46 && points === 0) points = 1;
    else return Number.NaN;
  }
  return digits === 0 ? Number.NaN : Number(text);
}

/** A coordinate: digits and points with an optional leading minus, read as a number (NaN when it is not one). */
export function coordinate(text: string): number {
  const start = text.charCodeAt(0) === 45 ? 1 : 0;
  if (start === text.length) return Number.NaN;
  for (let i = start; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (!isDigit(code) && code !== 46) return Number.NaN;
  }
  return Number(text);
}
