// The two resources end to end through the official MCP client against the stand-in's sample
// graph: the lists, the guide's whole text, pages read as Markdown (plain, alias, namespaced,
// awkward names, one over the 50000-character budget) and the protocol errors of URIs that name
// nothing.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { requireStandin, startBoth, stopAll } from "./harness.mjs";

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
const CUT_NOTE =
  '[Cut at 50000 characters. The page continues. Read the rest in pages with logseq_get_page and detail "full", or one block with logseq_get_block.]';

const ATLAS_BODY = [
  "alias:: Atlas, PA",
  "tags:: project, [[Active Work]]",
  "type:: [[project]]",
  "status:: active",
  "priority:: 1",
  "budget:: 12500.5",
  "public:: false",
  "owner:: [[Alice Martin]]",
  "started:: [[Jan 5th, 2024]]",
  "url:: https://example.com/atlas",
  'motto:: "maps, not territories"',
  "",
  "- Overview: Atlas maps every [[Design Notes]] page to a #milestone.",
  "- Goals",
  "  id:: 65a00000-0000-4000-8000-000000000001",
  "\t- Ship the first map by [[Mar 15th, 2024]]",
  "\t- Keep the budget under 15000",
  "- DOING Draft the data model with [[Alice Martin]]",
  "  id:: 65a00000-0000-4000-8000-000000000020",
  "  effort:: 3",
  "\t- TODO Review the schema",
  "\t  id:: 65a00000-0000-4000-8000-000000000021",
  "\t- DONE Collect the sample data",
  "\t  id:: 65a00000-0000-4000-8000-000000000022",
  "- Decision: use [[Tech/Languages/Rust]] for the core",
  "  id:: 65a00000-0000-4000-8000-000000000002",
  "- Related: [[Chain A]], [[Squad]], [[Reading]], [[Café Crème]]",
  "",
].join("\n");
const RUST_BODY = "- Systems language. Namespace Tech/Languages/Rust, parent Tech/Languages.\n";

describe("resources", () => {
  let logseq;
  let quillmap;

  before(async () => ({ logseq, quillmap } = await startBoth()));
  after(async () => await stopAll(quillmap, logseq));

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

  test("a page by its name, an alias, a namespace or its leaf, and a journal date", async () => {
    const cases = [
      ["logseq://page/Project%20Atlas", `# Project Atlas\n\n${ATLAS_BODY}`],
      ["logseq://page/project%20atlas", `# Project Atlas\n\n${ATLAS_BODY}`],
      ["logseq://page/PA", `# Project Atlas\n\n(resolved from "PA", matched by alias)\n\n${ATLAS_BODY}`],
      ["logseq://page/Tech%2FLanguages%2FRust", `# Tech/Languages/Rust\n\n${RUST_BODY}`],
      ["logseq://page/tech/languages/rust", `# Tech/Languages/Rust\n\n${RUST_BODY}`],
      ["logseq://page/Rust", `# Tech/Languages/Rust\n\n(resolved from "Rust", matched by namespace-leaf)\n\n${RUST_BODY}`],
      ["logseq://page/%202024-02-29%20",
        '# Feb 29th, 2024\n\n(resolved from "2024-02-29", matched by journal-date)\n\n' +
        "- Leap day. Worked on [[Tech/Languages/Rust]] and [[Work/Notes]].\n" +
        "- NOW Fix the importer for [[Project Atlas]]\n"],
    ];
    for (const [uri, expected] of cases) assert.equal(await read(uri), expected, uri);
  });

  test("awkward names: quotes, a percent sign, brackets, regex characters, accents and CJK", async () => {
    const cases = [
      ["logseq://page/Quote%20%22Marks%22",
        '# Quote "Marks"\n\ntitle:: Quote "Marks"\n\n- A page name holding double quotes.\n'],
      ["logseq://page/50%25%20done",
        "# 50% done\n\n- The file name escapes the percent sign of this page's name (50% done).\n"],
      [`logseq://page/${encodeURIComponent("[Draft] Plan")}`, "# [Draft] Plan\n\n- A page name holding brackets.\n"],
      [`logseq://page/${encodeURIComponent("C++ (regex?) $1.*")}`,
        "# C++ (regex?) $1.*\n\ntitle:: C++ (regex?) $1.*\n\n- A page name holding the characters of regular expressions.\n"],
      ["logseq://page/caf%c3%a9%20cr%C3%A8me",
        "# Café Crème\n\n- Accents in a page name; see also [[東京]] and [[Straße]].\n"],
      [`logseq://page/${encodeURIComponent("東京")}`, "# 東京\n\n- A page named in CJK characters, linked from [[Café Crème]].\n"],
    ];
    for (const [uri, expected] of cases) assert.equal(await read(uri), expected, uri);
  });

  test("a page over the budget ends its block lines with the cut note", async () => {
    const text = await read("logseq://page/Big%20Page");
    assert.ok(text.startsWith("# Big Page\n\n- Section 1 of the big page\n\t- Item 1 of section 1\n"));
    assert.ok(text.endsWith(`\n\n${CUT_NOTE}\n`));
    const blockLines = text.slice("# Big Page\n\n".length, text.length - CUT_NOTE.length - 3);
    // Whole blocks only, within 50000 characters counting the line feeds between them.
    assert.ok([...blockLines].length <= 50000, `${[...blockLines].length}`);
    assert.ok([...blockLines].length > 49000, `${[...blockLines].length}`);
    assert.match(blockLines.split("\n").at(-1), /^\t*- /);
  });

  test("a page's warnings make a footer, with no tips even though tips are on", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.Editor.getPageBlocksTree", answer: "null" });
    try {
      assert.equal(
        await read("logseq://page/Alice%20Martin"),
        [
          "# Alice Martin",
          "",
          "tags:: [[person]]",
          "role:: engineer",
          "team:: [[Alpha Team]]",
          "joined-at:: 2021",
          "",
          "(this page has no blocks)",
          "",
          "---",
          "Warnings:",
          "- page_blocks_unavailable: LogSeq returned no answer when looking up the blocks of this page (possibly no graph open or a re-index in progress), so the page is returned without its children. This does not mean the page has no blocks. Retry in a moment, or call logseq_get_graph to check which graph is open.",
          "",
        ].join("\n"),
      );
    } finally {
      await logseq.clearFaults();
    }
  });

  test("a page that does not exist is -32002 with the URI as sent; several pages -32602", async () => {
    await refused(
      "logseq://page/No%20Such%20Page",
      -32002,
      'No page "No Such Page". Try logseq_find_blocks to find it by content, or logseq_find_pages (text) to browse names.',
      { uri: "logseq://page/No%20Such%20Page" },
    );
    await refused(
      "logseq://page/notes",
      -32602,
      '"notes" matches 2 pages: "Home/Notes" (namespace page ending in "/notes"); "Work/Notes" (namespace page ending in "/notes"). Repeat the call with the exact name of one of them.',
      undefined,
    );
  });

  test("Logseq failing while a page is read is -32603 with the failure's text", async (t) => {
    if (!requireStandin(t, logseq)) return;
    await logseq.setFault({ method: "logseq.Editor.getPage", answer: "error", error: "boom" });
    try {
      await assert.rejects(quillmap.client.readResource({ uri: "logseq://page/Project%20Atlas" }), (e) => {
        assert.equal(e.code, -32603);
        assert.match(e.message, /^MCP error -32603: .*boom/s);
        assert.equal(e.data, undefined);
        return true;
      });
    } finally {
      await logseq.clearFaults();
    }
  });
});
