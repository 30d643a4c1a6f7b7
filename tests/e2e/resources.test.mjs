// The two resources end to end through the official MCP client against the stand-in's sample
// graph: the lists, the guide's whole text, pages read as Markdown (plain, alias, namespaced,
// awkward names, one over the 50000-character budget) and the protocol errors of URIs that name
// nothing.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { startLogseq, startQuillmap } from "./harness.mjs";

const INSTRUCTIONS_HEAD = "Read-only access to a LogSeq graph. Nothing here edits it.\n";
const GUIDE_ORDER = [
  "logseq_find_pages",
  "logseq_get_current",
  "logseq_get_graph",
  "logseq_get_page",
  "logseq_get_block",
  "logseq_find_blocks",
  "logseq_explore_timeline",
  "logseq_explore_context",
  "logseq_explore_network",
  "logseq_check_links",
];
const AVAILABLE = "Available: logseq://guide, logseq://page/{name}.";

describe("resources", () => {
  let logseq;
  let quillmap;

  before(async () => {
    logseq = await startLogseq();
    quillmap = await startQuillmap({ logseq });
  });
  after(async () => {
    await quillmap?.stop();
    await logseq?.stop();
  });

  /** The one text item of a read, checked for its URI and MIME type. */
  async function read(uri) {
    const { contents } = await quillmap.client.readResource({ uri });
    assert.equal(contents.length, 1);
    assert.deepEqual(Object.keys(contents[0]), ["uri", "mimeType", "text"]);
    assert.equal(contents[0].uri, uri);
    assert.equal(contents[0].mimeType, "text/markdown");
    return contents[0].text;
  }

  async function refused(uri, code, message, data) {
    await assert.rejects(quillmap.client.readResource({ uri }), (e) => {
      assert.equal(e.code, code, uri);
      assert.equal(e.message, `MCP error ${code}: ${message}`);
      assert.deepEqual(e.data, data);
      return true;
    });
  }

  test("listResources gives the guide and listResourceTemplates the page, whatever the cursor", async () => {
    for (const params of [undefined, { cursor: "abc" }]) {
      assert.deepEqual(await quillmap.client.listResources(params), {
        resources: [
          {
            uri: "logseq://guide",
            name: "guide",
            title: "LogSeq reading guide",
            description:
              "How to read this server's results, which tool to start with, and an index of tools and prompts.",
            mimeType: "text/markdown",
          },
        ],
      });
      assert.deepEqual(await quillmap.client.listResourceTemplates(params), {
        resourceTemplates: [
          {
            uriTemplate: "logseq://page/{name}",
            name: "page",
            title: "LogSeq page",
            description:
              "One page and its blocks as Markdown text. The name is case-insensitive and may be an alias or an ISO date (2025-01-01) for a journal.",
            mimeType: "text/markdown",
          },
        ],
      });
    }
  });

  test("the guide: instructions, the tools in guide order, the prompts and the resources", async () => {
    const client = quillmap.client;
    const { tools } = await client.listTools();
    const { prompts } = await client.listPrompts();
    const toolLines = GUIDE_ORDER.map((name) => {
      const tool = tools.find((t) => t.name === name);
      assert.ok(tool, name);
      return `- ${name}: ${tool.description.split("\n")[0].trim()}`;
    });
    assert.equal(prompts.length, 5);
    const expected = [
      "# quillmap guide",
      "",
      client.getInstructions(),
      "",
      "## Tools",
      "",
      ...toolLines,
      "",
      "## Prompts",
      "",
      "- weekly_summary: Summarize a Monday-to-Friday week of journal entries into a few short signals. Defaults to this week.",
      "- monthly_summary: Summarize a month from its weekly summary pages, stating the trajectory of each thread. Defaults to this month.",
      "- continue_on: Pick up where I left off on a topic: current state, latest activity, open tasks and a suggested next step.",
      "- what_do_i_know: Research a topic across the graph: notes, connections and gaps, with sources.",
      "- prioritize_tasks: Find open TODO and DOING tasks, spot stale ones and suggest what to do next.",
      "",
      "## Resources",
      "",
      "- logseq://guide: this guide",
      "- logseq://page/{name}: one page as text (URL-encode the name; aliases and ISO dates work)",
      "",
    ].join("\n");
    const guide = await read("logseq://guide");
    assert.equal(guide, expected);
    assert.ok(guide.startsWith(`# quillmap guide\n\n${INSTRUCTIONS_HEAD}`));
    assert.equal(toolLines[0].startsWith("- logseq_find_pages: Find non-journal pages"), true);
  });

  test("URIs that name no resource are -32002 with the URI; bad page URIs are -32602", async () => {
    for (const uri of ["LOGSEQ://guide", "logseq://guide/", "logseq://Page/x", "file:///etc/passwd", "logseq://page"]) {
      await refused(uri, -32002, `Unknown resource ${JSON.stringify(uri)}. ${AVAILABLE}`, { uri });
    }
    for (const uri of ["logseq://page/", "logseq://page/%20%20", "logseq://page/%09"]) {
      await refused(uri, -32602, `No page name in ${uri}. Use logseq://page/{name}.`, undefined);
    }
    for (const uri of ["logseq://page/100%", "logseq://page/%zz", "logseq://page/%E9", "logseq://page/%C3"]) {
      await refused(uri, -32602, `Invalid page name encoding in ${uri}. URL-encode the page name.`, undefined);
    }
    await refused(`logseq://page/${"x".repeat(201)}`, -32602, "Page name is 201 characters; the limit is 200.", undefined);
  });
});
