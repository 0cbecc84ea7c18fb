import { describe, expect, it } from "vitest";
import { collect, err, issue, ok } from "./result";
import {
  arrayOf,
  atRoot,
  integer,
  keyPath,
  nullableOf,
  objectOf,
  optionalOf,
  positiveInteger,
  string,
  variantOf,
} from "./validators";

describe("keyPath", () => {
  it.each<[string | number, string]>([
    ["name", "$.name"],
    ["_a1", "$._a1"],
    ["1a", "$['1a']"],
    ["a-b", "$['a-b']"],
    ["it's", "$['it\\'s']"],
    ["back\\slash", "$['back\\\\slash']"],
    [3, "$[3]"],
  ])("%j gives %s", (key, path) => {
    expect(keyPath("$", key)).toBe(path);
  });
});

describe("objectOf", () => {
  const parse = atRoot(
    objectOf({ a: positiveInteger, b: optionalOf(string), c: nullableOf(string) }),
  );

  it("reports fields in shape order, then unexpected keys", () => {
    const result = parse({ z: 1, c: 5, a: 0, "x y": 2 });
    expect(result).toEqual(
      err([
        issue("$.a", "range", "expected a positive integer"),
        issue("$.c", "type", "expected a string"),
        issue("$.z", "unexpected-key", "unexpected key"),
        issue("$['x y']", "unexpected-key", "unexpected key"),
      ]),
    );
  });

  it("tests own properties only and keeps shape keys", () => {
    const inherited = Object.create({ a: 1, c: null }) as object;
    expect(parse(inherited)).toEqual(
      err([
        issue("$.a", "missing", "required value is missing"),
        issue("$.c", "missing", "required value is missing"),
      ]),
    );
    const result = parse({ c: null, a: 2 });
    expect(result).toEqual(ok({ a: 2, c: null }));
    expect(result.ok && Object.keys(result.value)).toEqual(["a", "c"]);
    expect(result.ok && Object.isFrozen(result.value)).toBe(true);
  });

  it.each([null, [], "x", 1])("refuses %j as not an object", (value) => {
    expect(parse(value)).toEqual(err([issue("$", "type", "expected an object")]));
  });

  it("validates array elements at their index and freezes the list", () => {
    const list = atRoot(arrayOf(integer));
    expect(list([1, 1.5, "x"])).toEqual(
      err([
        issue("$[1]", "type", "expected an integer"),
        issue("$[2]", "type", "expected a number"),
      ]),
    );
    expect(list([1, , 3])).toEqual(err([issue("$[1]", "type", "expected a number")]));
    const good = list([1, 2]);
    expect(good.ok && Object.isFrozen(good.value)).toBe(true);
  });

  it("collects all values or all issues", () => {
    expect(collect([ok(1), ok(2)])).toEqual(ok([1, 2]));
    const a = issue("$.a", "range", "a");
    const b = issue("$.b", "range", "b");
    expect(collect([err([a]), ok(2), err([b])])).toEqual(err([a, b]));
  });
});

describe("variantOf", () => {
  const parse = atRoot(
    variantOf("kind", { state: { state: string }, value: { bytes: arrayOf(integer) } }),
  );

  it("keeps the tag and checks the chosen variant's shape strictly", () => {
    expect(parse({ kind: "state", state: "on" })).toEqual(ok({ kind: "state", state: "on" }));
    expect(parse({ kind: "value", bytes: [1], state: "x" })).toEqual(
      err([issue("$.state", "unexpected-key", "unexpected key")]),
    );
  });

  it.each<[unknown, string, string]>([
    [{ state: "on" }, "$.kind", "missing"],
    [{ kind: "toString", state: "on" }, "$.kind", "format"],
    [{ kind: 3 }, "$.kind", "format"],
    [[], "$", "type"],
  ])("refuses %j at %s (%s)", (value, path, code) => {
    const result = parse(value);
    expect(result.ok).toBe(false);
    expect(!result.ok && result.issues[0]).toMatchObject({ path, code });
  });
});
