// logseq_get_current end to end: the real MCP client, the built binary and the Logseq stand-in,
// whose current page, zoomed block and selection the control endpoint sets. What is open, what
// is asked of Logseq for it, nothing open, and a Logseq that answers nothing (no graph open).
import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";

import { requireStandin, startBoth, stopAll } from "./harness.mjs";

const ATLAS = { name: "project atlas", originalName: "Project Atlas" };
const NO_PAGE = "No page is open in LogSeq (for example the All Pages view is showing).";
const EDITOR_METHODS = ["logseq.Editor.getCurrentBlock", "logseq.Editor.getCurrentPage", "logseq.Editor.getSelectedBlocks"];
const namesUnavailable = (middle) =>
  `LogSeq returned no answer when looking up the pages of the focused or selected blocks (possibly no graph open or a re-index in progress), so ${middle}. This does not mean no page is open. Retry in a moment, or call logseq_get_graph to check which graph is open.`;

describe("logseq_get_current", () => {
  let logseq;
  let quillmap;
  const current = async (args = {}) => {
    const result = await quillmap.client.callTool({ name: "logseq_get_current", arguments: args });
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 1);
    return JSON.parse(result.content[0].text);
  };
  const methods = async () => (await logseq.takeRequests()).map((r) => r.method).sort();

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));
  beforeEach(async (t) => {
    if (logseq.real) return;
    await logseq.clearFaults();
    await logseq.takeRequests();
  });

  test("the fixture's page, edited block and selection: named from the open page, no query", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({
      currentPage: "Project Atlas",
      currentBlock: "65a00000-0000-4000-8000-000000000020",
      selectedBlocks: ["65a00000-0000-4000-8000-000000000021", "65a00000-0000-4000-8000-000000000022"],
    });
    await logseq.takeRequests();
    const context = await current({ anything: ["is", "ignored"] });
    assert.deepEqual(Object.keys(context), ["page", "focusedBlock", "selectedBlocks"]);
    assert.equal(context.page.name, "project atlas");
    assert.equal(context.page.originalName, "Project Atlas");
    assert.equal(context.page.properties.status, "active");
    assert.deepEqual(context.focusedBlock, {
      uuid: "65a00000-0000-4000-8000-000000000020",
      content: "DOING Draft the data model with [[Alice Martin]]\nid:: 65a00000-0000-4000-8000-000000000020\neffort:: 3",
      pageName: "Project Atlas",
      properties: { effort: 3 },
      marker: "DOING",
      pageRefs: ["Alice Martin"],
    });
    assert.deepEqual(
      context.selectedBlocks.map((b) => [b.uuid.slice(-2), b.marker, b.pageName]),
      [
        ["21", "TODO", "Project Atlas"],
        ["22", "DONE", "Project Atlas"],
      ],
    );
    assert.deepEqual(await methods(), EDITOR_METHODS);
  });

  test("a zoomed block in place of a page: it is the focused block, its page named by one query", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({ currentPage: "65a00000-0000-4000-8000-000000000001" });
    await logseq.takeRequests();
    assert.deepEqual(await current(), {
      page: ATLAS,
      focusedBlock: { uuid: "65a00000-0000-4000-8000-000000000001", content: "Goals\nid:: 65a00000-0000-4000-8000-000000000001", pageName: "Project Atlas" },
    });
    assert.deepEqual(await methods(), ["logseq.DB.datascriptQuery", ...EDITOR_METHODS]);
  });

  test("a selection alone, on two pages: the page of its first block, each block's own page", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({
      selectedBlocks: ["65a00000-0000-4000-8000-000000000010", "65a00000-0000-4000-8000-000000000022"],
    });
    await logseq.takeRequests();
    const context = await current();
    assert.deepEqual(context.page, { name: "refs and embeds", originalName: "Refs and Embeds" });
    assert.equal(context.focusedBlock, undefined);
    assert.deepEqual(
      context.selectedBlocks.map((b) => b.pageName),
      ["Refs and Embeds", "Project Atlas"],
    );
    // One query names both pages.
    assert.deepEqual(await methods(), ["logseq.DB.datascriptQuery", ...EDITOR_METHODS]);
  });

  test("nothing open: page null with the message", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({});
    assert.deepEqual(await current(), { message: NO_PAGE, page: null });
  });

  test("no graph open: Logseq answers null to everything", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({
      currentPage: "Project Atlas",
      selectedBlocks: ["65a00000-0000-4000-8000-000000000010"],
    });
    for (const method of [...EDITOR_METHODS, "logseq.DB.datascriptQuery"]) {
      await logseq.setFault({ method, answer: "null" });
    }
    assert.deepEqual(await current(), { message: NO_PAGE, page: null });

    // Only the page-name query unanswered: the open page still names its own blocks.
    await logseq.clearFaults();
    await logseq.setFault({ method: "logseq.DB.datascriptQuery", answer: "null" });
    const open = await current();
    assert.deepEqual(Object.keys(open), ["hasMore", "warnings", "page", "selectedBlocks"]);
    assert.equal(open.hasMore, false);
    assert.deepEqual(open.warnings, [
      { code: "page_names_unavailable", message: namesUnavailable("their page names are missing") },
    ]);
    assert.equal(open.page.originalName, "Project Atlas");
    assert.equal(open.selectedBlocks[0].pageName, undefined);

    // And with no page open, the page can't be told either.
    await logseq.setFault({ method: "logseq.Editor.getCurrentPage", answer: "null" });
    assert.deepEqual(await current(), {
      hasMore: false,
      warnings: [
        {
          code: "page_names_unavailable",
          message: namesUnavailable("their page names are missing and the open page could not be determined"),
        },
      ],
      page: null,
      selectedBlocks: [
        {
          uuid: "65a00000-0000-4000-8000-000000000010",
          content: "Cycle start: see ((65a00000-0000-4000-8000-000000000011))\nid:: 65a00000-0000-4000-8000-000000000010",
        },
      ],
    });
  });

  test("a failed read ends the call even when the others answer; the page's error comes first", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setCurrent({ currentPage: "Project Atlas" });
    await logseq.setFault({ method: "logseq.Editor.getSelectedBlocks", answer: "error", error: "selection failed" });
    let result = await quillmap.client.callTool({ name: "logseq_get_current" });
    assert.equal(result.isError, true);
    assert.equal(JSON.parse(result.content[0].text).error, "LogSeq API error: selection failed");
    await logseq.setFault({ method: "logseq.Editor.getCurrentPage", answer: "error", error: "page failed" });
    await logseq.takeRequests();
    result = await quillmap.client.callTool({ name: "logseq_get_current" });
    assert.equal(JSON.parse(result.content[0].text).error, "LogSeq API error: page failed");
    // All three were asked, whatever the others gave.
    assert.deepEqual(await methods(), EDITOR_METHODS);

    // The page-name query's failures end the call too.
    await logseq.clearFaults();
    await logseq.setCurrent({ currentPage: "65a00000-0000-4000-8000-000000000001" });
    await logseq.setFault({ method: "logseq.DB.datascriptQuery", answer: "error", error: "query failed" });
    result = await quillmap.client.callTool({ name: "logseq_get_current" });
    assert.equal(JSON.parse(result.content[0].text).error, "LogSeq API error: query failed");
    await logseq.setFault({ method: "logseq.DB.datascriptQuery", answer: "body", body: [[{ id: "1" }]] });
    result = await quillmap.client.callTool({ name: "logseq_get_current" });
    assert.match(
      JSON.parse(result.content[0].text).error,
      /^LogSeq answered logseq\.DB\.datascriptQuery in a shape this server can't read: answer\[0\]\[0\]\.id: expected a whole number, got a string\n/,
    );
  });
});
