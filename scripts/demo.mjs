// The demo: the Logseq stand-in with the sample graph, and the release binary driven by the
// official MCP client, the way an MCP host drives it: tools, a prompt and the two resources.
import { startQuillmap, startStandin } from "../tests/e2e/harness.mjs";

const binary = process.argv[2];
const show = (title, text) => console.log(`\n== ${title}\n${text}`);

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

  for (const [name, args, ok] of [
    ["logseq_get_graph", {}],
    ["logseq_get_page", { page: "Project Atlas", detail: "full", format: "markdown" }],
    ["logseq_get_page", { page: "Atlas", detail: "outline", format: "toon" }],
    ["logseq_get_page", { page: "Projet Atlas" }],
    ["logseq_get_block", { uuid: "65a00000-0000-4000-8000-000000000020", include_children: true, format: "markdown" }],
    ["logseq_get_block", { block_uuid: "65a00000-0000-4000-8000-000000000010", resolve_refs: true }],
    ["logseq_get_block", { uuid: "65a00000-0000-4000-8000-0000000000ff" }],
    ["logseq_get_current", {}],
    ["logseq_find_pages", { text: "team" }],
    ["logseq_find_pages", { names: ["squad", "Projct Atlas"], format: "toon" }],
    // A good link pass, and a bad one: changed prose, nested brackets, a dropped reference, a
    // term that names no page and one that names two. The demo fails if either is misjudged.
    ["logseq_check_links", { before: "Met Alice Martin about Atlas.", after: "Met [[Alice Martin]] about [[Atlas]]." }, true],
    ["logseq_check_links", {
      before: "Met [[Alice Martin]] about Atlas and the Squad.",
      after: "Met Alice about [[Atlas [[Squad]]]] and [[No Such Page]].",
    }, false],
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
    ["logseq_check_links", {}],
    ["logseq_get_pages", { page: "Project Atlas" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    if (ok !== undefined && (result.isError || JSON.parse(result.content[0].text).ok !== ok)) {
      process.exitCode = 1;
      console.error(`${name} should have answered "ok": ${ok}`);
    }
    show(`tools/call ${name} ${JSON.stringify(args)}${result.isError ? "  (isError)" : ""}`,
      result.content.map((c) => c.text).join("\n"));
  }
  // Listings read on through their cursors: each second page comes from the kept snapshot.
  const readOn = async (name, args, cursorOf) => {
    const first = await client.callTool({ name, arguments: args });
    show(`tools/call ${name} ${JSON.stringify(args)}`, first.content.map((c) => c.text).join("\n"));
    const next = await client.callTool({ name, arguments: { cursor: cursorOf(first.content) } });
    show(`tools/call ${name} {"cursor": <its nextCursor>}`, next.content.map((c) => c.text).join("\n"));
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
