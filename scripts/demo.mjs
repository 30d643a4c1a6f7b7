// The demo: the Logseq stand-in with the sample graph, and the release binary driven by the
// official MCP client, the way an MCP host drives it.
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

  for (const [name, args] of [
    ["logseq_get_graph", {}],
    ["logseq_get_page", { page: "Project Atlas", detail: "full", format: "markdown" }],
    ["logseq_get_page", { page: "Atlas", detail: "outline", format: "toon" }],
    ["logseq_get_page", { page: "Projet Atlas" }],
    ["logseq_explore_context", { page: "Alice Martin", format: "markdown", max_references: 3 }],
    ["logseq_explore_context", { page: "PA", compact: true, max_blocks: 2, max_references: 2, max_related_pages: 3 }],
    ["logseq_explore_network", { page: "Alice Martin", max_depth: 1, format: "markdown", with_snippets: true }],
    ["logseq_explore_network", { page: "Alice Martin", to: "Chain A", max_depth: 3 }],
    ["logseq_check_links", {}],
    ["logseq_get_pages", { page: "Project Atlas" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    show(`tools/call ${name} ${JSON.stringify(args)}${result.isError ? "  (isError)" : ""}`,
      result.content.map((c) => c.text).join("\n"));
  }
  show("standard error of quillmap", quillmap.stderr().trimEnd());
} finally {
  await quillmap.stop();
  await logseq.stop();
}
