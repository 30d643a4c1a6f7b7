// Figures of the benchmarks and their writing in the results page: a figure is a name, a unit, its
// values over the runs and an optional target.

/** A measured figure: its values across runs and how to write them. */
export function figure(name, unit, values, target = undefined) {
  return { name, unit, values, target };
}

/** The value at or below which 95 % of `values` lie (nearest rank). */
export function p95(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(sorted.length * 0.95) - 1)];
}

export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { min: sorted[0], median, max: sorted[sorted.length - 1], n: sorted.length };
}

export function number(v) {
  if (v === undefined || Number.isNaN(v)) return "–";
  if (Math.abs(v) >= 1000) return Math.round(v).toLocaleString("en-US");
  if (Math.abs(v) >= 100) return v.toFixed(0);
  if (Math.abs(v) >= 10) return v.toFixed(1);
  return v.toFixed(Math.abs(v) >= 1 ? 2 : 3);
}

export function verdict(f) {
  if (!f.target) return "";
  const m = stats(f.values).median;
  const met = f.target.op === "<=" ? m <= f.target.value : m >= f.target.value;
  return `${f.target.op === "<=" ? "≤" : "≥"} ${f.target.value}: ${met ? "met" : "**missed**"}`;
}

export function table(figures) {
  const rows = ["| Figure | Unit | Min | Median | Max | Runs | Target |", "|---|---|---:|---:|---:|---:|---|"];
  for (const f of figures) {
    const s = stats(f.values);
    rows.push(`| ${f.name} | ${f.unit} | ${number(s.min)} | ${number(s.median)} | ${number(s.max)} | ${s.n} | ${verdict(f)} |`);
  }
  return rows.join("\n");
}

