// Writes number_to_string.txt: one double per line as its 16 hexadecimal bits, a tab, and the
// text JavaScript's String(x) gives it. Run with `node tests/data/number_to_string.mjs` from the
// repository root after changing the table; the C++ test reads the file, so it needs no Node.
import { writeFileSync } from "node:fs";

const view = new DataView(new ArrayBuffer(8));
const fromBits = (bits) => {
  view.setBigUint64(0, bits);
  return view.getFloat64(0);
};
const toBits = (x) => {
  view.setFloat64(0, x);
  return view.getBigUint64(0);
};

const values = [
  0, -0, 1, -1, 0.1, 0.2, 0.3, 1 / 3, 2 / 3, 100, 1.5, -2.5, 123.456, 5e-324, -5e-324,
  2.2250738585072014e-308, 2.225073858507201e-308, Number.MAX_VALUE, Number.MIN_VALUE,
  Number.EPSILON, Number.MAX_SAFE_INTEGER, Number.MIN_SAFE_INTEGER, 2 ** 53, 2 ** 53 + 2,
  2 ** 53 - 1, 2 ** 63, 2 ** 64, 2 ** 31, -(2 ** 31), 4294967295, 999999999999999900000,
  1e21 - 65536, 1.5e300, 1.7976931348623157e308, 0.000001, 0.0000001, 0.00000015, 0.0000012345,
  123e-20, 1e-6, 1e-7, 9.999999999999999e-7, 1.0000000000000001e-6, 1e20, 1e21, 1e22, 1.5e21,
  NaN, Infinity, -Infinity,
];
for (let e = -30; e <= 30; e++) {
  const p = Number(`1e${e}`);
  values.push(p, -p, p * 1.5, p * 9.87654321, fromBits(toBits(p) + 1n), fromBits(toBits(p) - 1n));
}
for (let i = -5; i <= 5; i++) values.push(2 ** 53 + i, -(2 ** 53 + i));

// splitmix64 from a fixed seed, so the table is the same on every run.
let state = 0x5eed2024n;
const mask = (1n << 64n) - 1n;
const next = () => {
  state = (state + 0x9e3779b97f4a7c15n) & mask;
  let z = state;
  z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & mask;
  z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & mask;
  return z ^ (z >> 31n);
};
for (let i = 0; i < 3000; i++) values.push(fromBits(next()));
// Subnormals, and doubles of every magnitude with few significant digits.
for (let i = 0; i < 300; i++) values.push(fromBits(next() & 0x800fffffffffffffn));
for (let i = 0; i < 1000; i++) {
  const digits = Number(next() % 100000n);
  const exponent = Number(next() % 640n) - 320;
  values.push(Number(`${digits}e${exponent}`));
}
for (let i = 0; i < 300; i++) values.push(Number(next() % (1n << 60n)));

const lines = values.map((x) => `${toBits(x).toString(16).padStart(16, "0")}\t${String(x)}`);
writeFileSync(new URL("./number_to_string.txt", import.meta.url), lines.join("\n") + "\n");
