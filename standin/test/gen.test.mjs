// The graph generator: the same graph for the same seed, and one that the stand-in loads.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { repoRoot, startStandin } from "../../tests/e2e/harness.mjs";

const run = promisify(execFile);
const gen = join(repoRoot, "standin", "gen");
let work;

before(async () => {
  work = await mkdtemp(join(tmpdir(), "standin-gen-"));
});
after(async () => {
  await rm(work, { recursive: true, force: true });
});

async function snapshot(dir) {
  const files = {};
  for (const sub of ["pages", "journals"]) {
    for (const name of (await readdir(join(dir, sub))).sort()) files[`${sub}/${name}`] = await readFile(join(dir, sub, name), "utf8");
  }
  files["standin.json"] = await readFile(join(dir, "standin.json"), "utf8");
  return files;
}

test("the same page count and seed give the same graph; another seed another one", async () => {
  for (const [out, seed] of [["a", 11], ["b", 11], ["c", 12]]) {
    await run(gen, ["--pages", "300", "--seed", String(seed), "--out", join(work, out)]);
  }
  const [a, b, c] = await Promise.all(["a", "b", "c"].map((d) => snapshot(join(work, d))));
  assert.deepEqual(a, b);
  assert.notDeepEqual(a, c);
  assert.equal(Object.keys(a).filter((f) => f.startsWith("pages/")).length, 240);
  assert.equal(Object.keys(a).filter((f) => f.startsWith("journals/")).length, 60);
});

test("the stand-in loads a generated graph with links, aliases, namespaces, properties, tasks and block refs", async () => {
  const s = await startStandin({ graph: join(work, "a") });
  try {
    const count = (where) => s.query(`[:find (count ?e) . :where ${where}]`);
    assert.equal(await count("[?e :file/path]"), 300);
    assert.equal(await count("[?e :block/journal? true] [?e :block/file]"), 60);
    const nonzero = {
      links: "[?e :block/refs ?p] [?p :block/name]",
      aliases: "[?e :block/alias]",
      namespaces: "[?e :block/namespace]",
      tasks: "[?e :block/marker]",
      "block refs": "[?e :block/refs ?r] [?r :block/content]",
      "page properties": "[?e :block/name] [?e :block/properties]",
    };
    for (const [what, where] of Object.entries(nonzero)) assert.ok((await count(where)) > 0, what);
    const props = await s.query("[:find [?props ...] :where [?e :block/name] [?e :block/properties ?props]]");
    const kindOf = (v) => (Array.isArray(v) ? "list" : typeof v);
    const kinds = new Set(props.flatMap((p) => Object.values(p).map(kindOf)));
    assert.deepEqual([...kinds].sort(), ["boolean", "list", "number", "string"]);
  } finally {
    await s.stop();
  }
});

test("bad options and a non-empty output folder are refused", async () => {
  const cases = [
    { args: ["--pages", "10", "--seed", "1"], message: /--out is required/ },
    { args: ["--pages", "x", "--seed", "1", "--out", join(work, "d")], message: /--pages needs a whole number/ },
    { args: ["--pages", "10", "--seed", "1", "--out", join(work, "a")], message: /exists and is not empty/ },
    { args: ["--pages", "10", "--seed", "1", "--out", join(work, "d"), "--big", "1"], message: /unknown option --big/ },
  ];
  for (const c of cases) {
    await assert.rejects(run(gen, c.args), (e) => e.code === 2 && c.message.test(e.stderr), JSON.stringify(c.args));
  }
});
