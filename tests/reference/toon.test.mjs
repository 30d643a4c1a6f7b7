// Our TOON encoder against the reference encoder of the published format (@toon-format/toon,
// pinned in package-lock.json): both get the same JSON values, hand-picked and generated, and
// must write the same text, byte for byte. Our side runs as tests/reference/toon_encode, one
// JSON text per line in, the TOON text as a JSON string per line out.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

import { encode } from "@toon-format/toon";

const helper = process.env.QUILLMAP_TOON_ENCODE;

function ours(values) {
  assert.ok(helper, "QUILLMAP_TOON_ENCODE names the toon_encode helper (ctest sets it)");
  const input = values.map((v) => JSON.stringify(v)).join("\n") + "\n";
  const run = spawnSync(helper, [], { input, encoding: "utf8", maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.split("\n");
  assert.equal(lines.pop(), "");
  assert.equal(lines.length, values.length);
  return lines.map((line) => JSON.parse(line));
}

function agree(values) {
  const texts = ours(values);
  values.forEach((value, i) => {
    // The reference reads the value from the same JSON text ours does.
    const expected = encode(JSON.parse(JSON.stringify(value)), { indentSize: 2, delimiter: "," });
    assert.equal(texts[i], expected, `for ${JSON.stringify(value)}`);
  });
}

const TRICKY_STRINGS = [
  "", " ", "plain", "two words", " lead", "trail ", "a,b", "a:b", "x:", 'say "hi"', '"', "back\\slash",
  "true", "false", "null", "True", "12", "-3", "+1", "1.5", "1e5", "1E+5", "-1.5e-3", "05", "00", "0.0",
  "1.", ".5", "1e", "0x1f", "1_000", "Infinity", "NaN", "-", "- item", "-a", "#", "#tag", "a#b", "[1]",
  "a[", "a]", "{x}", "a}", "(a)", "a|b", "a\tb", "line\nbreak", "cr\r", "\u0001", "a\u001fb", "\u007f",
  "\u0085", "\u00a0nbsp", "nbsp\u00a0", "\u2028", "\u3000", "\ufeffbom", "é", "漢字", "😀", "Ωmega",
  "a\u0000b", "\b\f", "ok.", "a b c", "key: value", "[2]{a}:", "a,\"b\"",
];

const TRICKY_KEYS = [
  "a", "id", "name", "A_b", "_x", "a.b", "a1", "a b", "", "a-b", "-a", "1a", "é", "a:b", "true", "$x",
  "a/b", "#k", "a[0]", "{k}", "a\nb", "a,b", " k", "k ", '"q"', "01", "1.5",
];

const HAND_PICKED = [
  null, true, false, 0, -0, 7, -42, 1.5, 0.1, 1e21, 1e-7, 1.5e-7, 5e-324, 1.7976931348623157e308,
  9007199254740991, -9007199254740991, 123456789.125, "", "hello", " padded ", "true", "-1",
  [], {}, [[]], [{}], [[], []], { a: [] }, { a: {} }, { a: [[]] }, { a: [{}] }, { a: [{}, {}] },
  [1, 2, 3], ["a", "b,c", "", " x"], { tags: ["x", "y"], n: null },
  { a: 1, b: { c: "x", d: { e: true } } },
  { users: [{ id: 1, name: "Ada", role: "admin" }, { id: 2, name: "Bob", role: "user" }] },
  { rows: [{ a: 1, b: 2 }, { b: 3, a: 4 }] },
  { rows: [{ a: 1, b: 2 }, { a: 3 }] },
  { rows: [{ a: 1, b: { x: 1, y: 2 } }, { a: 3, b: { y: 4, x: 5 } }] },
  { rows: [{ a: { x: { q: 1 } } }, { a: { x: { q: 2 } } }] },
  { rows: [{ a: 1 }, { a: { x: 1 } }] },
  { rows: [{ a: null }, { a: { x: 1 } }] },
  { rows: [{ a: {} }, { a: {} }] },
  { rows: [{ a: [1] }, { a: [2] }] },
  { rows: [{ a: 1 }] },
  { env: { prod: { region: "eu", replicas: 6 }, staging: { region: "us", replicas: 2 } } },
  { env: { prod: { region: "eu", replicas: 6 } } },
  { env: { prod: { region: "eu" }, staging: { replicas: 2 } } },
  { env: { prod: { r: 1 }, other: 2 } },
  { env: { "p q": { "r s": 1 }, q: { "r s": 2 } } },
  { p: { r: "eu" }, s: { r: "us" } },
  [{ p: { r: 1 }, q: { r: 2 } }, 1],
  [1, [2, 3], { a: 1, b: 2 }, [], {}, [[1], [{ a: 1 }]]],
  [{ a: [1, 2], b: 1 }, { a: [{ x: 1 }, { x: 2 }], b: 2 }, { a: { x: 1 }, b: 3 }, { a: [], b: {} }],
  [{ a: { p: { r: 1 }, q: { r: 2 } }, z: 3 }, "x"],
  [[{ a: 1 }, { a: 2 }]],
  { "a b": [1], "": { "": "" }, "-k": [{ "x y": 1 }] },
  { s: TRICKY_STRINGS },
  { table: TRICKY_STRINGS.map((s, i) => ({ i, s })) },
  Object.fromEntries(TRICKY_KEYS.map((k, i) => [k, i])),
  Object.fromEntries(TRICKY_STRINGS.map((s, i) => [s, s])),
  ...TRICKY_STRINGS,
];

test("hand-picked values: the same text as the reference encoder", () => {
  agree(HAND_PICKED);
});

// A small deterministic generator (mulberry32), so a failure repeats.
function generator(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  const PIECES = ["a", "b", "Z", "_", " ", ",", ":", '"', "\\", "-", "#", "[", "]", "{", "}", "0", "7",
    ".", "e", "+", "\n", "\t", "\u0002", "é", "漢", "😀", "\u00a0", "|", "true"];
  const string = () => {
    if (next() < 0.5) return pick(TRICKY_STRINGS);
    let s = "";
    for (let n = int(6); n > 0; n--) s += pick(PIECES);
    return s;
  };
  const key = () => {
    const k = next() < 0.6 ? pick(["id", "name", "title", "n", "x", "a.b", "_k"]) : next() < 0.5 ? pick(TRICKY_KEYS) : string();
    // JavaScript lists integer-like keys first, whatever their order in the text.
    return /^(0|[1-9][0-9]*)$/.test(k) ? `k${k}` : k;
  };
  const NUMBERS = [0, 1, -1, 42, 3.25, -0.5, 0.1, 1e21, 1e-7, 2.5e-8, 1e300, 123456789, -9007199254740991];
  const primitive = () => {
    const r = next();
    if (r < 0.1) return null;
    if (r < 0.2) return next() < 0.5;
    if (r < 0.5) return next() < 0.5 ? pick(NUMBERS) : int(2000) - 1000;
    return string();
  };
  const object = (depth, keys) => {
    const o = {};
    for (const k of keys) o[k] = value(depth + 1);
    return o;
  };
  const keys = (n) => {
    const list = [];
    for (let i = 0; i < n; i++) {
      const k = key();
      if (!list.includes(k)) list.push(k);
    }
    return list;
  };
  // Rows of one shape (a table), with nested groups, sometimes spoiled by one odd row.
  const shape = (depth) => {
    const fields = keys(1 + int(4));
    return fields.map((k) => [k, depth < 2 && next() < 0.25 ? shape(depth + 1) : null]);
  };
  const row = (fields) => {
    const o = {};
    const order = next() < 0.3 ? [...fields].reverse() : fields;
    for (const [k, sub] of order) o[k] = sub ? row(sub) : primitive();
    return o;
  };
  const spoil = (rows) => {
    if (rows.length === 0 || next() < 0.7) return rows;
    const i = int(rows.length);
    const r = { ...rows[i] };
    const k = Object.keys(r)[0];
    const choice = int(4);
    if (choice === 0) delete r[k];
    else if (choice === 1) r[`extra${int(3)}`] = 1;
    else if (choice === 2) r[k] = [1, 2];
    else r[k] = { odd: true };
    rows[i] = r;
    return rows;
  };
  function value(depth) {
    const r = next();
    if (depth >= 4 || r < 0.35) return primitive();
    if (r < 0.45) return Array.from({ length: int(5) }, primitive);
    if (r < 0.6) {
      const fields = shape(0);
      return spoil(Array.from({ length: 1 + int(4) }, () => row(fields)));
    }
    if (r < 0.7) {
      const fields = shape(0);
      const rows = spoil(Array.from({ length: 1 + int(4) }, () => row(fields)));
      return Object.fromEntries(keys(rows.length).map((k, i) => [k, rows[i]]));
    }
    if (r < 0.82) return Array.from({ length: int(4) }, () => value(depth + 1));
    return object(depth, keys(int(5)));
  }
  return () => value(0);
}

test("generated values: the same text as the reference encoder", () => {
  const make = generator(20261212);
  agree(Array.from({ length: 3000 }, make));
});
