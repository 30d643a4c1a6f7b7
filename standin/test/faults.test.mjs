// Faults set at run time and on the command line, and the record of received requests.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";

import { startStandin } from "../../tests/e2e/harness.mjs";

let standin;
before(async () => {
  standin = await startStandin();
});
afterEach(() => standin.clearFaults());
after(async () => {
  await standin?.stop();
});

const GRAPH = { url: "logseq_local_/graphs/sample", name: "sample", path: "/graphs/sample" };
const graphCall = () => standin.api("logseq.App.getCurrentGraph", []);

/** One request read by hand, to see when the head and each part of the body arrive. */
function timedRequest(s, method) {
  const url = new URL(s.url);
  return new Promise((done, fail) => {
    const started = performance.now();
    const req = http.request(
      {
        host: url.hostname,
        port: url.port,
        path: "/api",
        method: "POST",
        headers: { authorization: `Bearer ${s.token}`, "content-type": "application/json" },
      },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push({ at: performance.now() - started, length: c.length, text: String(c) }));
        res.on("end", () => done({ status: res.statusCode, headers: res.headers, chunks, ended: performance.now() - started }));
      },
    );
    req.on("error", fail);
    req.end(JSON.stringify({ method, args: [] }));
  });
}

describe("each fault does what it says", () => {
  test("answers in place of the real one", async () => {
    const cases = [
      { fault: { answer: "status", status: 503 }, status: 503, text: "" },
      { fault: { answer: "status", status: 599, body: '{"error":"busy"}' }, status: 599, text: '{"error":"busy"}' },
      { fault: { answer: "notJson" }, status: 200, text: "<html>this is not JSON</html>" },
      { fault: { answer: "notJson", body: "{} x" }, status: 200, text: "{} x" },
      { fault: { answer: "error", error: "boom" }, status: 200, text: '{"error":"boom"}' },
      { fault: { answer: "error", error: null }, status: 200, text: '{"error":null}' },
      { fault: { answer: "error", error: { code: 7, why: ["a"] } }, status: 200, text: '{"error":{"code":7,"why":["a"]}}' },
      { fault: { answer: "null" }, status: 200, text: "null" },
      { fault: { answer: "body", body: [{ id: "5" }, { name: null }] }, status: 200, text: '[{"id":"5"},{"name":null}]' },
      { fault: { answer: "body", body: "a string" }, status: 200, text: '"a string"' },
      { fault: { answer: "raw", body: '{"id":12.0,"n":9007199254740993}' }, status: 200, text: '{"id":12.0,"n":9007199254740993}' },
    ];
    for (const c of cases) {
      await standin.setFault(c.fault);
      const res = await graphCall();
      assert.equal(res.status, c.status, JSON.stringify(c.fault));
      assert.equal(res.text, c.text, JSON.stringify(c.fault));
    }
  });

  test("close: the connection ends without an answer", async () => {
    await standin.setFault({ answer: "close" });
    await assert.rejects(graphCall(), /fetch failed/);
  });

  test("delay: the real answer, later", async () => {
    await standin.setFault({ delayMs: 300 });
    const started = performance.now();
    const res = await graphCall();
    assert.ok(performance.now() - started >= 300);
    assert.deepEqual(res.json, GRAPH);
  });

  test("delay with another answer: that answer, later", async () => {
    await standin.setFault({ delayMs: 200, answer: "null" });
    const started = performance.now();
    assert.equal((await graphCall()).text, "null");
    assert.ok(performance.now() - started >= 200);
  });

  test("stall: the head and part of the body, then the rest after the pause", async () => {
    await standin.setFault({ answer: "stall", stallMs: 400 });
    const res = await timedRequest(standin, "logseq.App.getCurrentGraph");
    const text = res.chunks.map((c) => c.text).join("");
    assert.deepEqual(JSON.parse(text), GRAPH);
    assert.equal(Number(res.headers["content-length"]), Buffer.byteLength(text));
    assert.ok(res.chunks.length >= 2);
    assert.ok(res.chunks[0].length < Buffer.byteLength(text));
    // Only a lower bound: a busy machine may deliver the first part late, never the rest early.
    assert.ok(res.ended >= 390, "the rest comes after the pause");
  });
});

test("a fault applies to its method, or to calls whose arguments hold its text; the last set wins", async () => {
  await standin.setFault({ method: "logseq.App.getCurrentGraph", answer: "null" });
  await standin.setFault({ method: "logseq.DB.datascriptQuery", argContains: ":block/alias", answer: "error", error: "no aliases" });
  assert.equal((await graphCall()).text, "null");
  assert.equal((await standin.api("logseq.Editor.getPage", ["tasks"])).json.name, "tasks");
  assert.deepEqual((await standin.api("logseq.DB.datascriptQuery", ["[:find ?a :where [?p :block/alias ?a]]"])).json, { error: "no aliases" });
  assert.deepEqual(await standin.query('[:find ?p . :where [?p :block/name "tasks"]]').then((id) => typeof id), "number");

  const replaced = await standin.setFault({ method: "logseq.App.getCurrentGraph", answer: "status", status: 500 });
  assert.equal(replaced.faults, 2, "same method and argContains: replaced, not added");
  assert.equal((await graphCall()).status, 500);
  await standin.setFault({ answer: "status", status: 502 });
  assert.equal((await graphCall()).status, 502, "a later fault for every method wins");

  await standin.clearFaults();
  assert.deepEqual((await graphCall()).json, GRAPH);
});

test("a fault that cannot mean anything is refused with its reason", async () => {
  const cases = [
    { fault: "null", reason: /must be a JSON object/ },
    { fault: [], reason: /must be a JSON object/ },
    { fault: {}, reason: /needs delayMs, answer or both/ },
    { fault: { answer: "explode" }, reason: /answer must be one of/ },
    { fault: { answer: "status" }, reason: /needs status/ },
    { fault: { answer: "status", status: 99 }, reason: /needs status/ },
    { fault: { answer: "error" }, reason: /needs the member error/ },
    { fault: { answer: "body" }, reason: /needs the member body/ },
    { fault: { answer: "stall" }, reason: /needs stallMs/ },
    { fault: { answer: "raw", body: [] }, reason: /needs body, a string/ },
    { fault: { delayMs: -1 }, reason: /delayMs must be/ },
    { fault: { delayMs: 1.5 }, reason: /delayMs must be/ },
    { fault: { answer: "null", methd: "x" }, reason: /unknown fault member: methd/ },
    { fault: { answer: "null", method: 3 }, reason: /method must be a string/ },
    { fault: { answer: "notJson", body: 3 }, reason: /body must be a string/ },
  ];
  for (const c of cases) {
    const res = await standin.post("/__control", JSON.stringify({ action: "setFault", fault: c.fault }));
    assert.equal(res.status, 400, JSON.stringify(c.fault));
    assert.match(res.json.error, c.reason, JSON.stringify(c.fault));
  }
  const unknown = await standin.post("/__control", JSON.stringify({ action: "explode" }));
  assert.equal(unknown.status, 400);
});

test("faults from the command line", async () => {
  const s = await startStandin({
    args: [
      "--fault", '{"method": "logseq.Editor.getPage", "answer": "null"}',
      "--method", "logseq.App.getCurrentGraph", "--delay-ms", "50", "--status", "503",
    ],
  });
  try {
    assert.equal((await s.api("logseq.Editor.getPage", ["tasks"])).text, "null");
    assert.equal((await s.api("logseq.App.getCurrentGraph", [])).status, 503);
    assert.equal((await s.api("logseq.Editor.getBlock", ["65a00000-0000-4000-8000-000000000020"])).json.marker, "DOING");
    await s.clearFaults();
    assert.equal((await s.api("logseq.App.getCurrentGraph", [])).status, 200);
  } finally {
    await s.stop();
  }
});

test("each fault option of the command line makes its fault", async (t) => {
  const dir = await mkdtemp(join(tmpdir(), "standin-flags-"));
  t.after(() => rm(dir, { recursive: true, force: true }));
  await mkdir(join(dir, "pages"));
  await writeFile(join(dir, "pages", "Only.md"), "- one block\n");
  const real = JSON.stringify({ url: `logseq_local_${dir}`, name: basename(dir), path: dir });
  const cases = [
    { args: ["--close"], closed: true },
    { args: ["--status", "418"], status: 418, text: "" },
    { args: ["--not-json"], status: 200, text: "<html>this is not JSON</html>" },
    { args: ["--error", '{"code":7}'], status: 200, text: '{"error":{"code":7}}' },
    { args: ["--null"], status: 200, text: "null" },
    { args: ["--body", '[1,"a"]'], status: 200, text: '[1,"a"]' },
    { args: ["--delay-ms", "300"], status: 200, text: real, atLeastMs: 300 },
    { args: ["--stall-ms", "300"], status: 200, text: real, atLeastMs: 300 },
    { args: ["--method", "logseq.Editor.getPage", "--null"], status: 200, text: real },
  ];
  const started = await Promise.all(cases.map((c) => startStandin({ graph: dir, args: c.args })));
  try {
    for (const [i, c] of cases.entries()) {
      const s = started[i];
      const name = c.args.join(" ");
      const begun = performance.now();
      const call = s.api("logseq.App.getCurrentGraph", []);
      if (c.closed) {
        await assert.rejects(call, /fetch failed/, name);
        continue;
      }
      const res = await call;
      assert.equal(res.status, c.status, name);
      assert.equal(res.text, c.text, name);
      if (c.atLeastMs) assert.ok(performance.now() - begun >= c.atLeastMs, name);
    }
    assert.equal((await started.at(-1).api("logseq.Editor.getPage", ["only"])).text, "null");
  } finally {
    await Promise.all(started.map((s) => s.stop()));
  }
});

test("requests are recorded with their method, arguments, headers as received, status and answer time", async () => {
  await standin.takeRequests();
  await standin.post("/api", JSON.stringify({ method: "logseq.Editor.getPage", args: ["Tasks", 2] }), {
    authorization: `Bearer ${standin.token}`,
    "content-type": "application/json",
    "X-Trace-Id": "Mixed Case",
  });
  await standin.post("/api", "not json");
  await standin.post("/api", JSON.stringify({ method: "logseq.Editor.getPage", args: [] }), { authorization: "Bearer wrong" });
  await standin.setFault({ answer: "close" });
  await graphCall().catch(() => {});

  const records = await standin.takeRequests();
  assert.deepEqual(
    records.map((r) => [r.method, r.args, r.status]),
    [
      ["logseq.Editor.getPage", ["Tasks", 2], 200],
      [null, null, 400],
      [null, null, 401],
      ["logseq.App.getCurrentGraph", [], "closed"],
    ],
  );
  const headers = Object.fromEntries(records[0].headers);
  assert.equal(headers["X-Trace-Id"], "Mixed Case", "names keep the letter case they came with");
  assert.equal(headers.authorization, `Bearer ${standin.token}`);
  assert.ok(records.every((r) => r.status === 401 || typeof r.answerMs === "number"));
  assert.deepEqual(await standin.takeRequests(), [], "taking the records clears them");
});
