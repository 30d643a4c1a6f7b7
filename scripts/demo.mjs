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
    ["logseq_find_pages", { text: "team" }],
    ["logseq_find_pages", { names: ["squad", "Projct Atlas"], format: "toon" }],
    ["logseq_explore_timeline", { start_date: 20241230, end_date: 20250105 }],
    ["logseq_explore_timeline", { page: "Atlas", group_by: "month", include_content: false }],
    ["logseq_check_links", {}],
    ["logseq_get_pages", { page: "Project Atlas" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    show(`tools/call ${name} ${JSON.stringify(args)}${result.isError ? "  (isError)" : ""}`,
      result.content.map((c) => c.text).join("\n"));
  }
  // A listing read on through its cursor: the second page comes from the kept snapshot.
  const first = await client.callTool({ name: "logseq_find_pages", arguments: { limit: 5 } });
  show(`tools/call logseq_find_pages {"limit":5}`, first.content[0].text);
  const { nextCursor } = JSON.parse(first.content[0].text);
  const next = await client.callTool({ name: "logseq_find_pages", arguments: { cursor: nextCursor } });
  show("tools/call logseq_find_pages {\"cursor\": <its nextCursor>}", next.content[0].text);

  show("standard error of quillmap", quillmap.stderr().trimEnd());
} finally {
  await quillmap.stop();
  await logseq.stop();
}
