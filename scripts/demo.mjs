// The demo: the Logseq stand-in with the sample graph, and the release binary driven by the
// official MCP client, the way an MCP host drives it: tools, a prompt and the two resources.
// It checks itself as it goes: a call meant to succeed that fails, or one meant to fail that
// succeeds, makes its status non-zero.
import { startQuillmap, startStandin } from "../tests/e2e/harness.mjs";

const binary = process.argv[2];

// A result longer than a screen is cut, and the cut says how much there was: the demo shows what
// the answers look like; the tests read them whole.
const MAX_LINES = 40;
const MAX_CHARS = 1500;
function forScreen(text) {
  const lines = text.split("\n");
  if (lines.length <= MAX_LINES && text.length <= MAX_CHARS) return text;
  let shown = lines.slice(0, MAX_LINES).join("\n");
  if (shown.length > MAX_CHARS) shown = `${shown.slice(0, MAX_CHARS)}…`;
  const size = `${text.length} characters${lines.length > 1 ? ` on ${lines.length} lines` : ""}`;
  return `${shown}\n[… cut for the screen: the whole result is ${size}]`;
}
const show = (title, text) => console.log(`\n== ${title}\n${forScreen(text)}`);
const resultText = (result) => result.content.map((c) => c.text).join("\n");

const logseq = await startStandin();
show("Logseq stand-in", `serving the sample graph at ${logseq.url}`);
const quillmap = await startQuillmap({ logseq, binary });
try {
  const { client } = quillmap;
  const info = client.getServerVersion();
  show("initialize", `${info.name} ${info.version}, capabilities: ${Object.keys(client.getServerCapabilities()).join(", ")}`);
  show("instructions", client.getInstructions());

  const { tools } = await client.listTools();
  show("tools/list", tools.map((t) => `${t.name.padEnd(24)} ${t.title}`).join("\n"));

  // Each call, with what the demo expects of it: nothing said is a plain answer; `ok` is the
  // verdict a link check must reach; `fails` is why the call is meant to be refused.
  for (const [name, args, expect = {}] of [
    ["logseq_get_graph", {}],
    ["logseq_get_page", { page: "Project Atlas", detail: "full", format: "markdown" }],
    ["logseq_get_page", { page: "Atlas", detail: "outline", format: "toon" }],
    ["logseq_get_page", { page: "Projet Atlas" },
      { fails: "a misspelt page name: the error names the closest pages" }],
    ["logseq_get_block", { uuid: "65a00000-0000-4000-8000-000000000020", include_children: true, format: "markdown" }],
    ["logseq_get_block", { block_uuid: "65a00000-0000-4000-8000-000000000010", resolve_refs: true }],
    ["logseq_get_block", { uuid: "65a00000-0000-4000-8000-0000000000ff" },
      { fails: "a uuid that no block has" }],
    ["logseq_get_current", {}],
    ["logseq_find_pages", { text: "team" }],
    ["logseq_find_pages", { names: ["squad", "Projct Atlas"], format: "toon" }],
    // A good link pass, and a bad one: changed prose, nested brackets, a dropped reference, a
    // term that names no page and one that names two.
    ["logseq_check_links", { before: "Met Alice Martin about Atlas.", after: "Met [[Alice Martin]] about [[Atlas]]." },
      { ok: true }],
    ["logseq_check_links", {
      before: "Met [[Alice Martin]] about Atlas and the Squad.",
      after: "Met Alice about [[Atlas [[Squad]]]] and [[No Such Page]].",
    }, { ok: false }],
    ["logseq_find_blocks", { text: "importer", include_context: true }],
    ["logseq_find_blocks", { links_to: ["alice martin", "atlas"] }],
    ["logseq_find_blocks", { property: "effort", value: 3, slim_results: false }],
    ["logseq_find_blocks", { page: "2024-02-29", start_date: 20240101, end_date: 20240331 }],
    ["logseq_explore_context", { page: "Alice Martin", format: "markdown", max_references: 3 }],
    ["logseq_explore_context", { page: "PA", compact: true, max_blocks: 2, max_references: 2, max_related_pages: 3 }],
    ["logseq_explore_network", { page: "Alice Martin", max_depth: 1, format: "markdown", with_snippets: true }],
    ["logseq_explore_network", { page: "Alice Martin", to: "Chain A", max_depth: 3 }],
    ["logseq_explore_timeline", { start_date: 20241230, end_date: 20250105 }],
    ["logseq_explore_timeline", { page: "Atlas", group_by: "month", include_content: false }],
    ["logseq_check_links", {},
      { fails: "missing arguments: the error names the first one and shows an example" }],
    ["logseq_get_pages", { page: "Project Atlas" },
      { fails: "a tool name the server does not have" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    const refused = result.isError === true;
    let label = "";
    if (expect.fails !== undefined) {
      label = refused ? `  (an error, as intended: ${expect.fails})` : "  (UNEXPECTED: this should have been an error)";
    } else if (refused) {
      label = "  (UNEXPECTED ERROR)";
    } else if (expect.ok !== undefined && JSON.parse(result.content[0].text).ok !== expect.ok) {
      label = `  (UNEXPECTED: the check should have answered "ok": ${expect.ok})`;
    }
    if (label.includes("UNEXPECTED")) process.exitCode = 1;
    show(`tools/call ${name} ${JSON.stringify(args)}${label}`, resultText(result));
  }
  // Listings read on through their cursors: each second page comes from the kept snapshot.
  const readOn = async (name, args, cursorOf) => {
    const first = await client.callTool({ name, arguments: args });
    show(`tools/call ${name} ${JSON.stringify(args)}`, resultText(first));
    const next = await client.callTool({ name, arguments: { cursor: cursorOf(first.content) } });
    show(`tools/call ${name} {"cursor": <its nextCursor>}`, resultText(next));
  };
  await readOn("logseq_find_pages", { limit: 5 }, (content) => JSON.parse(content[0].text).nextCursor);
  await readOn("logseq_find_blocks", { text: "atlas", limit: 3 },
    (content) => JSON.parse(content[1].text).meta.nextCursor);

  const { prompts } = await client.listPrompts();
  show("prompts/list", prompts.map((p) => `${p.name.padEnd(24)} ${p.title}`).join("\n"));
  const prompt = { name: "continue_on", arguments: { topic: "Project Atlas" } };
  const { messages } = await client.getPrompt(prompt);
  show(`prompts/get ${JSON.stringify(prompt)}`, messages.map((m) => m.content.text).join("\n"));

  const { resources } = await client.listResources();
  const { resourceTemplates } = await client.listResourceTemplates();
  show("resources/list and resources/templates/list",
    [...resources.map((r) => r.uri), ...resourceTemplates.map((t) => t.uriTemplate)].join("\n"));
  for (const uri of ["logseq://guide", "logseq://page/PA"]) {
    const { contents } = await client.readResource({ uri });
    show(`resources/read ${uri}`, contents.map((c) => c.text).join("\n").trimEnd());
  }
  show("standard error of quillmap", quillmap.stderr().trimEnd());
} finally {
  await quillmap.stop();
  await logseq.stop();
}
console.log(process.exitCode
  ? "\nThe demo did not go as intended: see the UNEXPECTED lines above."
  : "\nThat was the sample graph. To read your own: \"Connect to Logseq\" in README.md.");
