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

  for (const [name, args] of [
    ["logseq_get_graph", {}],
    ["logseq_get_page", { page: "Project Atlas", detail: "full", format: "markdown" }],
    ["logseq_get_page", { page: "Atlas", detail: "outline", format: "toon" }],
    ["logseq_get_page", { page: "Projet Atlas" }],
    ["logseq_check_links", {}],
    ["logseq_get_pages", { page: "Project Atlas" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    show(`tools/call ${name} ${JSON.stringify(args)}${result.isError ? "  (isError)" : ""}`,
      result.content.map((c) => c.text).join("\n"));
  }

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
