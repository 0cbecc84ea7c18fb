/** An array of `length` with only the given indices set; the others are holes. */
export function holey(length: number, values: Record<number, unknown>): unknown[] {
  const array: unknown[] = new Array<unknown>(length);
  for (const [index, value] of Object.entries(values)) array[Number(index)] = value;
  return array;
}
