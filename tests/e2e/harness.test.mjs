// The harness itself: it starts a Logseq and an MCP server behind the SDK's client, hands the
// server a configuration naming that Logseq, captures its standard error and cleans up. The
// server here is a small fake; the tests of the real binary use the same calls.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { requireStandin, startLogseq, startQuillmap } from "./harness.mjs";

const fake = join(dirname(fileURLToPath(import.meta.url)), "fixtures", "fake-server.mjs");
let logseq;
before(async () => {
  logseq = await startLogseq();
});
after(async () => {
  await logseq?.stop();
});

test("starts a server with a configuration naming the Logseq, captures its stderr and stops it", async () => {
  const quillmap = await startQuillmap({ logseq, binary: fake, timeoutMs: 1234, env: { QUILLMAP_TIPS: "off" } });
  let stopped = false;
  try {
    const { tools } = await quillmap.client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ["show_setup"]);
    const result = await quillmap.client.callTool({ name: "show_setup", arguments: {} });
    const setup = JSON.parse(result.content[0].text);
    assert.deepEqual(setup.config, { apiUrl: logseq.url, authToken: logseq.token, timeoutMs: 1234 });
    assert.equal(setup.configPath, quillmap.configPath);
    assert.equal(setup.home, dirname(quillmap.configPath), "HOME is a fresh folder, so no real configuration is read");
    assert.equal(setup.tips, "off");
    assert.equal(quillmap.stderr(), "fake quillmap running on stdio\n");
    await quillmap.stop();
    stopped = true;
    assert.equal(existsSync(quillmap.configPath), false);
  } finally {
    if (!stopped) await quillmap.stop();
  }
});

test("a server that fails to start is reported with what it wrote to stderr", async () => {
  await assert.rejects(
    startQuillmap({ logseq, binary: "/bin/sh", args: ["-c", "echo broken >&2; exit 1"] }),
    /broken/,
  );
});

test("faults reach the Logseq the server is configured with", async (t) => {
  if (!requireStandin(t, logseq)) return;
  await logseq.setFault({ method: "logseq.App.getCurrentGraph", answer: "null" });
  try {
    assert.equal((await logseq.api("logseq.App.getCurrentGraph", [])).text, "null");
  } finally {
    await logseq.clearFaults();
  }
});
