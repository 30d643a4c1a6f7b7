// A recording of Logseq's answers: what a proxy in front of the stand-in saw, kept in a folder so
// that the fake Logseq can serve the same bytes again to any build. Layout:
//   answers/<sha1 of the request>.json   the answer's body, byte for byte
//   recording.json                       {version, calls: [{label, tool, args, cursorPage, large,
//                                         family, requests}],
//                                         answers: {request: {file, status}}}
// A call with a `family` is one of the replay's distinct calls, the others are its repeated ones
// (see replay.mjs).
// A request is known by its body with the JSON normalised (the server writes it compactly; the
// normalising only guards against white space), so the same question finds the same answer.
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { mkdir, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import { join } from "node:path";

export const requestKey = (body) => {
  try {
    return JSON.stringify(JSON.parse(body));
  } catch {
    return body;
  }
};

const fileOf = (key) => `${createHash("sha1").update(key).digest("hex")}.json`;

export function readRecording(dir) {
  const path = join(dir, "recording.json");
  return existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : undefined;
}

/** The recorded answer bodies of one recorded call, as texts, in the order they were asked. */
export function answerTexts(dir, recording, call) {
  return call.requests.map((key) => readFileSync(join(dir, "answers", recording.answers[key].file), "utf8"));
}

/**
 * A proxy in front of the Logseq at `target` that keeps every API answer in `dir`. `take()`
 * answers the requests seen since the last take; `save(calls)` writes the index beside the
 * answers.
 */
export async function startRecorder(target, dir) {
  await rm(dir, { recursive: true, force: true });
  await mkdir(join(dir, "answers"), { recursive: true });
  const answers = {};
  let seen = [];
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    try {
      const answer = await fetch(target + req.url, {
        method: req.method,
        headers: { authorization: req.headers.authorization ?? "", "content-type": "application/json" },
        body: req.method === "POST" ? body : undefined,
      });
      const bytes = Buffer.from(await answer.arrayBuffer());
      if (req.url === "/api") {
        const key = requestKey(body.toString("utf8"));
        if (!answers[key]) {
          answers[key] = { file: fileOf(key), status: answer.status };
          await writeFile(join(dir, "answers", answers[key].file), bytes);
        }
        seen.push(key);
      }
      res.writeHead(answer.status, { "content-type": "application/json", "content-length": bytes.length });
      res.end(bytes);
    } catch (e) {
      res.writeHead(502, { "content-type": "text/plain" });
      res.end(String(e));
    }
  });
  server.keepAliveTimeout = 120_000;
  server.listen(0, "127.0.0.1");
  await new Promise((done) => server.once("listening", done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    take() {
      const taken = seen;
      seen = [];
      return taken;
    },
    async save(calls, version) {
      await writeFile(join(dir, "recording.json"), JSON.stringify({ version, calls, answers }));
    },
    stop: () => new Promise((done) => {
      server.closeAllConnections();
      server.close(done);
    }),
  };
}
