// The stand-in's HTTP protocol: token, body, paths, unknown methods, persistent connections,
// and how it starts and ends.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { sampleGraph, standinCommand, startStandin } from "../../tests/e2e/harness.mjs";

let standin;
before(async () => {
  standin = await startStandin();
});
after(async () => {
  await standin?.stop();
});

const body = JSON.stringify({ method: "logseq.App.getCurrentGraph", args: [] });

/** One POST whose headers are [name, value] pairs sent as they stand, repeated names included. */
function rawRequest(s, path, text, headers) {
  const url = new URL(s.url);
  return new Promise((done, fail) => {
    const req = http.request({ host: url.hostname, port: url.port, path, method: "POST" }, (res) => {
      res.resume();
      res.on("end", () => done({ status: res.statusCode }));
    });
    const byName = new Map();
    for (const [name, value] of headers) byName.set(name, [...(byName.get(name) ?? []), value]);
    for (const [name, values] of byName) req.setHeader(name, values);
    req.on("error", fail);
    req.end(text);
  });
}

test("a request without exactly \"Bearer <token>\" is refused with 401, on both paths", async () => {
  const cases = [
    { name: "no authorization header", headers: {} },
    { name: "another token", headers: { authorization: "Bearer not-the-token" } },
    { name: "the scheme in lower case", headers: { authorization: `bearer ${standin.token}` } },
    { name: "two blanks after the scheme", headers: { authorization: `Bearer  ${standin.token}` } },
    { name: "the token alone", headers: { authorization: standin.token } },
    { name: "the token with a suffix", headers: { authorization: `Bearer ${standin.token}x` } },
  ];
  for (const c of cases) {
    for (const path of ["/api", "/__control"]) {
      const res = await standin.post(path, body, { "content-type": "application/json", ...c.headers });
      assert.equal(res.status, 401, `${c.name} on ${path}`);
    }
  }
  const right = `Bearer ${standin.token}`;
  for (const pair of [[right, "Bearer not-the-token"], ["Bearer not-the-token", right], [right, right]]) {
    const res = await rawRequest(standin, "/api", body, pair.map((value) => ["Authorization", value]));
    assert.equal(res.status, 401, `the header twice: ${JSON.stringify(pair)}`);
  }
  const ok = await standin.post("/api", body);
  assert.equal(ok.status, 200);
});

test("a body that is not an object with a string method and an array args gets 400", async () => {
  const bodies = [
    "",
    "not json",
    "[]",
    "null",
    '{"method": "logseq.App.getCurrentGraph"}',
    '{"args": []}',
    '{"method": 7, "args": []}',
    '{"method": "logseq.App.getCurrentGraph", "args": {}}',
    '{"method": "logseq.App.getCurrentGraph", "args": []} trailing',
  ];
  for (const text of bodies) {
    const res = await standin.post("/api", text);
    assert.equal(res.status, 400, JSON.stringify(text));
    assert.match(res.json.error, /method/);
  }
});

test("other paths get 404 and other HTTP methods 405", async () => {
  assert.equal((await standin.post("/", body)).status, 404);
  assert.equal((await standin.post("/api/v2", body)).status, 404);
  assert.equal((await fetch(standin.url + "/api")).status, 405);
  assert.equal((await standin.post("/api?x=1", body)).status, 200);
});

test("an unknown method answers 200 with an error member", async () => {
  const res = await standin.api("logseq.Editor.getNothing", []);
  assert.equal(res.status, 200);
  assert.deepEqual(res.json, { error: "MethodNotExist: logseq.Editor.getNothing" });
});

test("a refused call answers an error member, never a failure of the stand-in", async () => {
  const cases = [
    { method: "logseq.Editor.getPage", args: [] },
    { method: "logseq.Editor.getPage", args: [{ name: "x" }] },
    { method: "logseq.Editor.getBlock", args: ["not-a-uuid"] },
    { method: "logseq.DB.datascriptQuery", args: [] },
    { method: "logseq.DB.datascriptQuery", args: [42] },
  ];
  for (const c of cases) {
    const res = await standin.api(c.method, c.args);
    assert.equal(res.status, 200, JSON.stringify(c));
    assert.equal(typeof res.json.error, "string", JSON.stringify(c));
  }
});

test("persistent connections carry many requests, and concurrent requests are all answered", async () => {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
  const url = new URL(standin.url);
  const sockets = new Set();
  const one = () =>
    new Promise((done, fail) => {
      const req = http.request(
        {
          agent,
          host: url.hostname,
          port: url.port,
          path: "/api",
          method: "POST",
          headers: { authorization: `Bearer ${standin.token}`, "content-type": "application/json" },
        },
        (res) => {
          let text = "";
          res.on("data", (c) => (text += c));
          res.on("end", () => done({ status: res.statusCode, text }));
        },
      );
      req.on("socket", (socket) => sockets.add(socket));
      req.on("error", fail);
      req.end(body);
    });
  const answers = await Promise.all(Array.from({ length: 60 }, one));
  agent.destroy();
  assert.ok(answers.every((a) => a.status === 200 && JSON.parse(a.text).name === "sample"));
  assert.equal(sockets.size, 4, "60 requests travel over the 4 pooled connections");
});

describe("start and end", () => {
  const exitOf = async (child) => {
    const [code, signal] = await once(child, "exit");
    return { code, signal };
  };

  test("ends with status 0 when its standard input closes, having written nothing after its ready line", async () => {
    const s = await startStandin();
    let more = "";
    s.child.stdout.on("data", (d) => (more += d));
    await s.api("logseq.Editor.getPage", ["tasks"]);
    await s.api("logseq.Editor.getNothing", []);
    await s.post("/api", "not json");
    s.child.stdin.end();
    assert.deepEqual(await exitOf(s.child), { code: 0, signal: null });
    assert.equal(more, "");
  });

  test("ends with status 0 on SIGTERM", async () => {
    const s = await startStandin();
    s.child.kill("SIGTERM");
    assert.deepEqual(await exitOf(s.child), { code: 0, signal: null });
  });

  test("refuses a bad command line or graph with status 2 and a message", async (t) => {
    const dir = await mkdtemp(join(tmpdir(), "standin-bad-"));
    t.after(() => rm(dir, { recursive: true, force: true }));
    await mkdir(join(dir, "pages"));
    await writeFile(join(dir, "standin.json"), '{"currentBlock": "not a uuid"}');
    const cases = [
      { name: "no token", args: ["--graph", sampleGraph], message: /--token is required/ },
      { name: "no graph", args: ["--token", "t"], message: /--graph is required/ },
      { name: "unknown option", args: ["--token", "t", "--graph", sampleGraph, "--verbose"], message: /unknown option --verbose/ },
      { name: "bad port", args: ["--token", "t", "--graph", sampleGraph, "--port", "x"], message: /--port needs a whole number/ },
      { name: "bad fault", args: ["--token", "t", "--graph", sampleGraph, "--fault", '{"answer":"boom"}'], message: /bad fault: answer must be one of/ },
      { name: "missing graph folder", args: ["--token", "t", "--graph", join(dir, "none")], message: /graph folder not found/ },
      { name: "bad standin.json", args: ["--token", "t", "--graph", dir], message: /standin.json: currentBlock must be a block uuid or null/ },
    ];
    for (const c of cases) {
      const child = spawn(standinCommand, ["--port", "0", ...c.args], { stdio: ["pipe", "pipe", "pipe"] });
      let err = "";
      let out = "";
      child.stderr.on("data", (d) => (err += d));
      child.stdout.on("data", (d) => (out += d));
      assert.deepEqual(await exitOf(child), { code: 2, signal: null }, c.name);
      assert.match(err, c.message, c.name);
      assert.equal(out, "", c.name);
    }
  });
});
