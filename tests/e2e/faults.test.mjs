// Every way Logseq can fail, for every tool and for the page resource, through the
// real MCP client: each fault gives its exact text within the time-out, the server answers the
// next call as if nothing had happened, and the auth token shows up nowhere: not in an answer,
// not on standard output, not on standard error.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

import {
  errorText,
  randomToken,
  requireStandin,
  scratchDir,
  startBoth,
  startQuillmap,
  stopAll,
} from "./harness.mjs";

// Recognisable, so that any leak of it, whole, is found.
const TOKEN = `qm-secret-${randomToken()}`;
const TIMEOUT_MS = 1000;
// A call that hits a delay must end with the time-out, not hang; this leaves room for a busy
// machine without letting a hang through.
const SLACK_MS = 4000;

const connectText = (url, error) =>
  `Cannot connect to LogSeq at ${url}\n\nError: ${error}\n\nSteps to fix:\n1. Start LogSeq desktop application\n2. Enable HTTP API server: Settings \u2192 Advanced \u2192 Enable HTTP API server\n3. Verify API URL in ~/.quillmap/config.json matches LogSeq's HTTP server port`;
const timeoutText = (url) =>
  `LogSeq at ${url} did not respond within ${TIMEOUT_MS}ms\n\nSteps to fix:\n1. Check that LogSeq is not busy (indexing, a stuck window or a very large graph)\n2. Retry the request\n3. To allow slower calls, raise "timeoutMs" in ~/.quillmap/config.json (default 30000, per API call)`;
const unauthorizedText = (url) =>
  `LogSeq at ${url} rejected the auth token (HTTP 401)\n\nSteps to fix:\n1. The token is invalid or has been changed. Regenerate it in LogSeq's API settings\n2. Update "authToken" in ~/.quillmap/config.json\n3. See tests/integration/setup.md for details`;
const shapeText = (method, problem) =>
  `LogSeq answered ${method} in a shape this server can't read: ${problem}\n\nSteps to fix:\n1. Check which LogSeq version is running. This server is tested against LogSeq 0.10.x, and a different version may name or type fields differently\n2. If the version is right, report this on the project's GitHub issues with the method name and the path above (leave out page names and block text)`;

/**
 * The tools that answer end to end in this build: a call of each that asks Logseq, the API method
 * it asks, and what its own answer readers make of a null and of wrongly shaped answers: an error
 * text, or `{ answer }` for a fault the tool answers without an error.
 */
const TOOLS = [
  {
    name: "logseq_get_graph",
    args: {},
    method: "logseq.App.getCurrentGraph",
    shapes: [
      [{ answer: "null" }, "Failed to retrieve graph information"],
      [{ answer: "body", body: [] }, shapeText("logseq.App.getCurrentGraph", "answer: expected an object, got a list")],
      [{ answer: "body", body: "graph" }, shapeText("logseq.App.getCurrentGraph", "answer: expected an object, got a string")],
      [{ answer: "body", body: 7 }, shapeText("logseq.App.getCurrentGraph", "answer: expected an object, got a number")],
      [{ answer: "body", body: false }, shapeText("logseq.App.getCurrentGraph", "answer: expected an object, got a boolean")],
    ],
  },
  {
    // A null page list is no failure: find_pages.test.mjs shows its warning.
    name: "logseq_find_pages",
    args: { text: "a" },
    method: "logseq.Editor.getAllPages",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.Editor.getAllPages", "answer: expected a list, got an object")],
      [{ answer: "body", body: [{ id: 1, name: "a" }, "b"] }, shapeText("logseq.Editor.getAllPages", "answer[1]: expected an object, got a string")],
      [{ answer: "body", body: [{ name: "a" }] }, shapeText("logseq.Editor.getAllPages", "answer[0].id: required, but missing")],
      [{ answer: "body", body: [{ id: 1.5, name: "a" }] }, shapeText("logseq.Editor.getAllPages", "answer[0].id: expected a whole number, got a number with a fraction")],
      [{ answer: "body", body: [{ id: 1, name: "a", alias: {} }] }, shapeText("logseq.Editor.getAllPages", "answer[0].alias: expected a list, got an object")],
    ],
  },
  {
    name: "logseq_check_links",
    args: { before: "Met Alice Martin", after: "Met [[Alice Martin]]" },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      // No answer is no error: the text checks stand and the terms are reported unchecked.
      [
        { answer: "null" },
        {
          answer:
            '{"hasMore":false,"warnings":[{"code":"refs_unchecked","message":"LogSeq returned no answer for the 1 [[terms]], so none could be checked. This is not the same as missing pages: check that a graph is open and call again."}],"totals":{"refsBefore":0,"refsAfter":1,"terms":1},"ok":false,"prose":{"ok":true},"brackets":{"ok":true,"opens":1,"closes":1},"refs":{"ok":false,"resolved":[],"unresolved":[],"ambiguous":[]},"refsPreserved":{"ok":true,"removed":[]}}',
        },
      ],
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
      [{ answer: "body", body: [7] }, shapeText("logseq.DB.datascriptQuery", "answer[0]: expected a row, got a number")],
      [{ answer: "body", body: [[null]] }, shapeText("logseq.DB.datascriptQuery", "answer[0]: the row has fewer cells than this server reads")],
      [{ answer: "body", body: [[null, 5, "alice martin"]] }, shapeText("logseq.DB.datascriptQuery", "answer[0][1]: expected a string, got a number")],
      [{ answer: "body", body: [[{ name: 5 }, "name", "alice martin"]] }, shapeText("logseq.DB.datascriptQuery", "answer[0][0].name: expected a string, got a number")],
    ],
  },
  {
    name: "logseq_get_page",
    args: { page: "Project Atlas" },
    method: "logseq.Editor.getPage",
    shapes: [
      [
        { answer: "null" },
        'No page "Project Atlas". Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.',
      ],
      [{ answer: "body", body: [] }, shapeText("logseq.Editor.getPage", "answer: expected an object, got a list")],
      [{ answer: "body", body: { id: "14", name: "x" } }, shapeText("logseq.Editor.getPage", "answer.id: expected a whole number, got a string")],
    ],
  },
  {
    name: "logseq_get_page",
    args: { page: "Project Atlas", detail: "full" },
    method: "logseq.Editor.getPageBlocksTree",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.Editor.getPageBlocksTree", "answer: expected a list, got an object")],
      [{ answer: "body", body: [{ id: 1 }] }, shapeText("logseq.Editor.getPageBlocksTree", "answer[0].uuid: required, but missing")],
    ],
  },
  {
    name: "logseq_get_page",
    args: { page: "Project Atlas", detail: "outline" },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
    ],
  },
  {
    name: "logseq_get_block",
    args: { uuid: "65a00000-0000-4000-8000-000000000020", include_children: true },
    method: "logseq.Editor.getBlock",
    shapes: [
      [
        { answer: "null" },
        'Block not found: "65a00000-0000-4000-8000-000000000020"\n\nTip: Block UUIDs come from search results or page queries. Verify the UUID is correct.',
      ],
      [{ answer: "body", body: [] }, shapeText("logseq.Editor.getBlock", "answer: expected an object, got a list")],
      [{ answer: "body", body: { id: 1 } }, shapeText("logseq.Editor.getBlock", "answer.uuid: required, but missing")],
    ],
  },
  {
    name: "logseq_get_current",
    args: {},
    method: "logseq.Editor.getCurrentPage",
    shapes: [
      [{ answer: "body", body: [] }, shapeText("logseq.Editor.getCurrentPage", "answer: expected an object, got a list")],
      [{ answer: "body", body: { name: "x" } }, shapeText("logseq.Editor.getCurrentPage", "answer.id: required, but missing")],
      [{ answer: "body", body: { id: 1, page: { id: 2 } } }, shapeText("logseq.Editor.getCurrentPage", "answer.uuid: required, but missing")],
    ],
  },
  {
    name: "logseq_get_current",
    args: {},
    method: "logseq.Editor.getSelectedBlocks",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.Editor.getSelectedBlocks", "answer: expected a list, got an object")],
      [{ answer: "body", body: [{ id: 1 }] }, shapeText("logseq.Editor.getSelectedBlocks", "answer[0].uuid: required, but missing")],
    ],
  },
  {
    // A null answer to the search is no failure: find_blocks.test.mjs shows its warning.
    name: "logseq_find_blocks",
    args: { text: "atlas" },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
      [{ answer: "body", body: [[]] }, shapeText("logseq.DB.datascriptQuery", "answer[0]: the row has fewer cells than this server reads")],
      [{ answer: "body", body: [["block"]] }, shapeText("logseq.DB.datascriptQuery", "answer[0][0]: expected an object, got a string")],
      [{ answer: "body", body: [[{ id: 1, content: "atlas" }]] }, shapeText("logseq.DB.datascriptQuery", "answer[0][0].uuid: required, but missing")],
    ],
  },
  {
    name: "logseq_explore_context",
    args: { page: "Alice Martin" },
    method: "logseq.Editor.getPageLinkedReferences",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.Editor.getPageLinkedReferences", "answer: expected a list, got an object")],
      [{ answer: "body", body: [[null]] }, shapeText("logseq.Editor.getPageLinkedReferences", "answer[0]: the row has fewer cells than this server reads")],
      [{ answer: "body", body: [[{ id: 1, name: null }, []]] }, shapeText("logseq.Editor.getPageLinkedReferences", "answer[0].name: expected a string, got null")],
    ],
  },
  {
    name: "logseq_explore_context",
    args: { page: "Project Atlas", max_references: 1 },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
    ],
  },
  {
    name: "logseq_explore_network",
    args: { page: "Alice Martin", max_depth: 1 },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
      [{ answer: "body", body: {}, argContains: "?rel-type" }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
      [{ answer: "body", body: [[1, 2, "b", "", false, "outbound", 1, 0]], argContains: "?rel-type" }, shapeText("logseq.DB.datascriptQuery", "answer[0]: the row has more cells than this server reads")],
    ],
  },
  {
    name: "logseq_explore_network",
    args: { page: "Alice Martin", to: "Books" },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: [[1]], argContains: "?rel-type" }, shapeText("logseq.DB.datascriptQuery", "answer[0]: the row has fewer cells than this server reads")],
      [{ answer: "body", body: [[1, 2, "b", "", false, "both", 1]], argContains: "?rel-type" }, shapeText("logseq.DB.datascriptQuery", 'answer[0][5]: expected "outbound" or "inbound" or "degree", got a different string')],
    ],
  },
  {
    // Null answers are no failure: explore_timeline.test.mjs and the C++ tests show their warnings.
    name: "logseq_explore_timeline",
    args: { start_date: 20240101, end_date: 20240131 },
    method: "logseq.DB.datascriptQuery",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.DB.datascriptQuery", "answer: expected a list, got an object")],
      [{ answer: "body", body: [[]] }, shapeText("logseq.DB.datascriptQuery", "answer[0]: the row has fewer cells than this server reads")],
    ],
  },
  {
    name: "logseq_explore_timeline",
    args: { page: "Project Atlas" },
    method: "logseq.Editor.getPageBlocksTree",
    shapes: [
      [{ answer: "body", body: {} }, shapeText("logseq.Editor.getPageBlocksTree", "answer: expected a list, got an object")],
      [{ answer: "body", body: [{ id: 1 }] }, shapeText("logseq.Editor.getPageBlocksTree", "answer[0].uuid: required, but missing")],
    ],
  },
];

/** The faults every API call can meet, with the text each must give. */
const apiFaults = (url, method) => [
  [{ answer: "close" }, connectText(url, "the connection was closed before an answer came")],
  [{ delayMs: TIMEOUT_MS + 1500 }, timeoutText(url)],
  [{ answer: "stall", stallMs: TIMEOUT_MS + 1500 }, timeoutText(url)],
  [{ answer: "status", status: 401 }, unauthorizedText(url)],
  [{ answer: "status", status: 500 }, "HTTP 500: Internal Server Error"],
  [{ answer: "status", status: 599 }, "HTTP 599: "],
  [{ answer: "notJson" }, `LogSeq answered ${method} with a body that is not JSON`],
  [{ answer: "raw", body: "" }, `LogSeq answered ${method} with a body that is not JSON`],
  [{ answer: "raw", body: '{"a":1} {"b":2}' }, `LogSeq answered ${method} with a body that is not JSON`],
  [{ answer: "error", error: "no graph is open" }, "LogSeq API error: no graph is open"],
  [{ answer: "error", error: { code: 1, token: "none" } }, 'LogSeq API error: {"code":1,"token":"none"}'],
  [{ answer: "error", error: null }, "LogSeq API error: null"],
];

/** A loopback port that refuses connections: one that was just free. */
async function refusingPort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

describe("Logseq failures, tool by tool", () => {
  let logseq;
  let quillmap;
  // Every answer the servers gave, for the search for the token at the end.
  const seen = [];
  const call = async (server, tool) => {
    const result = await server.client.callTool({ name: tool.name, arguments: tool.args });
    seen.push(JSON.stringify(result));
    return result;
  };

  before(async () => {
    ({ logseq, quillmap } = await startBoth({ logseq: { token: TOKEN }, timeoutMs: TIMEOUT_MS, record: true }));
  });
  after(async () => await stopAll(quillmap, logseq));

  for (const tool of TOOLS) {
    test(`${tool.name} ${JSON.stringify(tool.args)}: each fault gives its exact text in time, and the next call is answered`, async (t) => {
      if (!requireStandin(t, logseq)) return;
      const cases = [...apiFaults(logseq.url, tool.method), ...tool.shapes];
      for (const [fault, text] of cases) {
        const label = JSON.stringify(fault);
        await logseq.setFault({ method: tool.method, ...fault });
        const started = Date.now();
        const result = await call(quillmap, tool);
        const took = Date.now() - started;
        await logseq.clearFaults();
        if (typeof text === "string") {
          assert.equal(result.isError, true, label);
          assert.equal(errorText(result), text, label);
        } else {
          assert.equal(result.isError, undefined, label);
          assert.equal(result.content[0].text, text.answer, label);
        }
        assert.ok(took < TIMEOUT_MS + SLACK_MS, `${label} took ${took} ms`);
        const next = await call(quillmap, tool);
        assert.equal(next.isError, undefined, `the call after ${label}: ${JSON.stringify(next)}`);
      }
    });

    test(`${tool.name} ${JSON.stringify(tool.args)}: a Logseq that refuses connections gives the connect text, call after call`, async () => {
      const port = await refusingPort();
      const url = `http://127.0.0.1:${port}`;
      const refused = await startQuillmap({
        logseq: { url, token: TOKEN },
        timeoutMs: TIMEOUT_MS,
        record: true,
      });
      try {
        for (let i = 0; i < 2; ++i) {
          const result = await call(refused, tool);
          assert.equal(errorText(result), connectText(url, "Connection refused"));
        }
        assert.doesNotMatch(refused.stdout() + refused.stderr(), new RegExp(TOKEN));
      } finally {
        await refused.stop();
      }
    });
  }

  // The page resource reads through the same calls as logseq_get_page; a failure is a JSON-RPC
  // error (-32603) whose message is the failure's text. The prompts ask Logseq nothing.
  for (const method of ["logseq.Editor.getPage", "logseq.Editor.getPageBlocksTree"]) {
    test(`resources/read logseq://page/Atlas, ${method} failing: each fault gives its exact text in time, and the next read is answered`, async (t) => {
      if (!requireStandin(t, logseq)) return;
      const read = async () => {
        try {
          const result = await quillmap.client.readResource({ uri: "logseq://page/Atlas" });
          seen.push(JSON.stringify(result));
          return result;
        } catch (e) {
          seen.push(e.message);
          return e;
        }
      };
      for (const [fault, text] of apiFaults(logseq.url, method)) {
        const label = JSON.stringify(fault);
        await logseq.setFault({ method, ...fault });
        const started = Date.now();
        const failure = await read();
        const took = Date.now() - started;
        await logseq.clearFaults();
        assert.equal(failure.code, -32603, label);
        assert.equal(failure.message, `MCP error -32603: ${text}`, label);
        assert.ok(took < TIMEOUT_MS + SLACK_MS, `${label} took ${took} ms`);
        const next = await read();
        assert.match(next.contents?.[0]?.text ?? "", /^# Project Atlas\n/, `the read after ${label}`);
      }
    });
  }

  test("a token Logseq does not take gets the 401 text", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const wrong = await startQuillmap({ logseq: { url: logseq.url, token: `${TOKEN}-old` }, record: true });
    try {
      const result = await call(wrong, TOOLS[0]);
      assert.equal(errorText(result), unauthorizedText(logseq.url));
      assert.doesNotMatch(wrong.stdout() + wrong.stderr(), new RegExp(TOKEN));
    } finally {
      await wrong.stop();
    }
  });

  // The address is first tried by a call, as the README says: one that is no plain-HTTP URL
  // connects nowhere, on every call; a trailing slash is the same address as none.
  test("an apiUrl mistake shows on each call, not at start; a trailing slash is no mistake", async (t) => {
    if (!requireStandin(t, logseq)) return;
    const wrongUrl = logseq.url.replace("http:", "https:");
    const wrong = await startQuillmap({ logseq: { url: wrongUrl, token: TOKEN }, timeoutMs: TIMEOUT_MS });
    try {
      for (let i = 0; i < 2; ++i) {
        const result = await call(wrong, TOOLS[0]);
        assert.equal(result.isError, true);
        assert.match(errorText(result), new RegExp(`^Cannot connect to LogSeq at ${wrongUrl.replace(/[.]/g, "\\.")}\n`));
      }
    } finally {
      await wrong.stop();
    }
    const slash = await startQuillmap({ logseq: { url: `${logseq.url}/`, token: TOKEN }, timeoutMs: TIMEOUT_MS });
    try {
      assert.equal((await call(slash, TOOLS[0])).isError, undefined);
    } finally {
      await slash.stop();
    }
  });

  test("the token appears in no answer, on no standard output and on no standard error", () => {
    assert.ok(seen.length > 0);
    for (const answer of seen) assert.equal(answer.includes(TOKEN), false, answer);
    // Only protocol messages on standard output: every line one JSON-RPC 2.0 message.
    const out = quillmap.stdout();
    for (const line of out.split("\n").filter((l) => l !== "")) assert.equal(JSON.parse(line).jsonrpc, "2.0");
    assert.equal(out.includes(TOKEN), false);
    assert.equal(quillmap.stderr(), "quillmap server running on stdio\n");
  });
});

describe("the token in a configuration the server refuses", () => {
  // Each file holds the token beside a fault; no failure line may quote it, whole or cut.
  const files = [
    ["a time-out out of range", `{"authToken":"${TOKEN}","timeoutMs":0}`],
    ["an address that is no string", `{"authToken":"${TOKEN}","apiUrl":5}`],
    ["a token that is no string", `{"authToken":["${TOKEN}"]}`],
    ["a token without quotes", `{"authToken": ${TOKEN}}`],
    ["a token with its closing quote missing", `{"authToken":"${TOKEN}}`],
    ["a comma after the token", `{"authToken":"${TOKEN}",}`],
    ["text after the object", `{"authToken":"${TOKEN}"} ${TOKEN}`],
  ];
  for (const [name, text] of files) {
    test(name, () => {
      const dir = scratchDir("secret-");
      const path = join(dir, "config.json");
      writeFileSync(path, text);
      const run = spawnSync(process.env.QUILLMAP_BINARY, [], {
        env: { PATH: process.env.PATH, HOME: dir, QUILLMAP_CONFIG: path },
        input: "",
        encoding: "utf8",
        timeout: 10_000,
      });
      assert.equal(run.status, 1);
      assert.equal(run.stdout, "");
      assert.match(run.stderr, /^Failed to start server: .*\n$/);
      for (let cut = 12; cut <= TOKEN.length; cut += 4) {
        assert.equal(run.stderr.includes(TOKEN.slice(0, cut)), false, run.stderr);
      }
    });
  }

  test("a token that cannot be a header value fails every call without quoting it", async () => {
    const server = await startQuillmap({
      logseq: { url: "http://127.0.0.1:9", token: `${TOKEN}\r\nx-injected: 1` },
      record: true,
    });
    try {
      const result = await server.client.callTool({ name: "logseq_get_graph" });
      assert.equal(result.isError, true);
      assert.match(errorText(result), /^Cannot connect to LogSeq at http:\/\/127\.0\.0\.1:9\n\nError: /);
      assert.equal(JSON.stringify(result).includes(TOKEN), false);
      assert.equal(server.stdout().includes(TOKEN), false);
      assert.equal(server.stderr().includes(TOKEN), false);
    } finally {
      await server.stop();
    }
  });
});
