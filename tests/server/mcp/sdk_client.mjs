// `kel mcp` driven by the protocol's official TypeScript SDK: its Client
// over StdioClientTransport, as an agent host would run it. Every answer
// is compared with what the command line gives for the same input.
//
//   node sdk_client.mjs KEL
//
// Exits 77 (skipped) when the npm packages are not installed.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const kel = path.resolve(process.argv[2]);
const here = path.dirname(new URL(import.meta.url).pathname);
const nodeTools = path.resolve(here, "../../tools/node");
const require = createRequire(path.join(nodeTools, "package.json"));

let sdk;
try {
  const load = (name) => import(pathToFileURL(require.resolve(name)).href);
  sdk = {
    client: await load("@modelcontextprotocol/sdk/client/index.js"),
    stdio: await load("@modelcontextprotocol/sdk/client/stdio.js"),
    types: await load("@modelcontextprotocol/sdk/types.js"),
    Ajv: (await load("ajv")).default,
  };
} catch (error) {
  console.log(`SKIP: @modelcontextprotocol/sdk is not installed in ${nodeTools} ` +
              `(scripts/install-node-tools.sh installs it; it needs the npm registry): ${error.message}`);
  process.exit(77);
}
const { Client } = sdk.client;
const { StdioClientTransport } = sdk.stdio;
const { ListRootsRequestSchema } = sdk.types;

// ---------------------------------------------------------------- fixture
const top = fs.mkdtempSync(path.join(os.tmpdir(), "kel-mcp-"));
const root = path.join(top, "project");
const outside = path.join(top, "outside");
const write = (file, text) => {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
};
const moduleText =
  "import os as o\n" +
  "for a in range(3):\n" +
  "    pass\n" +
  "x = 1\n" +
  "def f():\n" +
  "    y1 = 1\n" +
  "    return y1\n";
write(path.join(root, "pkg", "mod.py"), moduleText);
write(path.join(root, "pkg", "clean.py"), "VALUE = 1\n");
write(path.join(root, "copy", "mod.py"), moduleText);
write(path.join(root, "pyproject.toml"), '[tool.kel]\nselect = ["ALL"]\n');
const secretText = "def s():\n    t = 1\n    return t\n";
write(path.join(outside, "secret.py"), secretText);
fs.symlinkSync(path.join(outside, "secret.py"), path.join(root, "link.py"));
fs.symlinkSync(outside, path.join(root, "linkdir"));

function cli(args, input) {
  const run = spawnSync(kel, args, { cwd: root, input, encoding: "utf8", maxBuffer: 1 << 30 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

function text(result) {
  return result.content.filter((c) => c.type === "text").map((c) => c.text).join("");
}

// `addressSpaceKiB` limits the memory the server may map.
async function connect(roots = [{ uri: pathToFileURL(root).href, name: "project" }], { addressSpaceKiB } = {}) {
  const [command, args] = addressSpaceKiB
    ? ["/bin/sh", ["-c", 'ulimit -v "$1" && exec "$0" mcp', kel, String(addressSpaceKiB)]]
    : [kel, ["mcp"]];
  const transport = new StdioClientTransport({ command, args, cwd: root, stderr: "pipe" });
  const client = new Client({ name: "kel-test", version: "1.0.0" }, { capabilities: { roots: { listChanged: true } } });
  client.setRequestHandler(ListRootsRequestSchema, async () => ({ roots }));
  await client.connect(transport);
  return { client, transport };
}

const checks = [];
function check(name, body) {
  checks.push({ name, body });
}

// ---------------------------------------------------------------- cases
check("handshake: server info, capabilities, negotiated version", async ({ client }) => {
  assert.equal(client.getServerVersion().name, "kel");
  assert.match(client.getServerVersion().version, /^\d+\.\d+\.\d+/);
  const capabilities = client.getServerCapabilities();
  assert.ok(capabilities.tools);
  assert.ok(capabilities.resources);
  await client.ping();
});

check("tools/list: three tools with valid input and output schemas", async ({ client }) => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name).sort(), ["docs", "fix", "lint"]);
  const ajv = new sdk.Ajv({ strict: false });
  for (const tool of tools) {
    assert.equal(tool.inputSchema.type, "object", tool.name);
    assert.ok(ajv.compile(tool.inputSchema), tool.name);
    assert.ok(ajv.compile(tool.outputSchema), tool.name);
  }
});

check("lint of a directory: the findings of --output-format json, the report as text", async ({ client }) => {
  const result = await client.callTool({ name: "lint", arguments: { paths: ["pkg"] } });
  assert.equal(result.isError, false);
  const expected = JSON.parse(cli(["--output-format", "json", "pkg"]).stdout);
  assert.deepEqual(result.structuredContent.findings, expected);
  assert.equal(result.structuredContent.count, expected.length);
  assert.equal(result.structuredContent.files, 2);
  assert.equal(text(result), cli(["pkg"]).stdout);
});

check("lint of a snippet: the findings of the same text on standard input", async ({ client }) => {
  const source = "def g():\n    z = 2\n    return z\n";
  const result = await client.callTool({
    name: "lint",
    arguments: { source, filename: "pkg/new.py", select: ["KELN03", "KELF02"], output: "findings" },
  });
  const expected = JSON.parse(
    cli(["--output-format", "json", "--select", "KELN03,KELF02", "--stdin-filename", "pkg/new.py", "-"], source).stdout);
  assert.deepEqual(result.structuredContent.findings, expected);
  assert.deepEqual(JSON.parse(text(result)).findings, expected);
});

check("lint with ignore and a selector that matches nothing", async ({ client }) => {
  const result = await client.callTool({ name: "lint", arguments: { paths: ["pkg/mod.py"], ignore: ["KELN"], select: ["KELZ9"] } });
  assert.deepEqual(result.structuredContent.findings, []);
  assert.deepEqual(result.structuredContent.warnings,
                   ["warning: selector `KELZ9` from the `select` argument matches no rule"]);
});

check("select and ignore pieces are split, trimmed and never empty, as the command line's", async ({ client }) => {
  const cases = [
    [{ select: "KELN03, KELF01" }, ["--select", "KELN03, KELF01"]],
    [{ select: ["KELN03,"] }, ["--select", "KELN03,"]],
    [{ select: ["KELN03", ""] }, ["--select", "KELN03,"]],
    [{ select: ["ALL"], ignore: ["KELN03", ""] }, ["--select", "ALL", "--ignore", "KELN03,"]],
    [{ select: ["ALL"], ignore: " KELD0 ,KELF" }, ["--select", "ALL", "--ignore", " KELD0 ,KELF"]],
  ];
  for (const [selection, options] of cases) {
    const result = await client.callTool({ name: "lint", arguments: { paths: ["pkg/mod.py"], ...selection } });
    const expected = JSON.parse(cli(["--output-format", "json", ...options, "pkg/mod.py"]).stdout);
    assert.ok(expected.length > 0, JSON.stringify(selection));
    assert.deepEqual(result.structuredContent.findings, expected, JSON.stringify(selection));
    assert.deepEqual(result.structuredContent.warnings, [], JSON.stringify(selection));
  }
});

check("fix preview: the diff that --fix --diff prints, nothing written", async ({ client }) => {
  const before = fs.readFileSync(path.join(root, "pkg", "mod.py"), "utf8");
  const result = await client.callTool({ name: "fix", arguments: { paths: ["pkg"] } });
  assert.equal(result.isError, false);
  const expected = cli(["--fix", "--diff", "pkg"]);
  assert.equal(expected.status, 1);
  assert.equal(result.structuredContent.diff, expected.stdout);
  assert.equal(text(result), expected.stdout);
  assert.equal(result.structuredContent.written, false);
  assert.equal(fs.readFileSync(path.join(root, "pkg", "mod.py"), "utf8"), before);
});

check("fix with write: the files --fix writes, and its summary", async ({ client }) => {
  const expected = cli(["--fix", "copy"]);
  const result = await client.callTool({ name: "fix", arguments: { paths: ["pkg"], write: true } });
  assert.equal(result.isError, false);
  assert.equal(text(result), expected.stdout);
  assert.equal(fs.readFileSync(path.join(root, "pkg", "mod.py"), "utf8"),
               fs.readFileSync(path.join(root, "copy", "mod.py"), "utf8"));
  const again = await client.callTool({ name: "fix", arguments: { paths: ["pkg"] } });
  assert.equal(again.structuredContent.diff, "");
});

check("fix of a snippet: the diff and the fixed text, no file", async ({ client }) => {
  const source = "if True:\n    pass\nx1 = 1\n";
  const result = await client.callTool({ name: "fix", arguments: { source, filename: "snippet.py" } });
  assert.equal(result.structuredContent.fixed_source, "if True:\n    pass\n\nx1 = 1\n");
  assert.ok(result.structuredContent.diff.startsWith("--- a/snippet.py\n+++ b/snippet.py\n"));
  assert.ok(!fs.existsSync(path.join(root, "snippet.py")));
  const refused = await client.callTool({ name: "fix", arguments: { source, filename: "snippet.py", write: true } });
  assert.equal(refused.isError, true);
});

check("docs and resources: the rule pages of kel docs", async ({ client }) => {
  const page = await client.callTool({ name: "docs", arguments: { codes: ["KELF01"] } });
  assert.equal(text(page), cli(["docs", "KELF01"]).stdout);
  const listing = await client.callTool({ name: "docs", arguments: {} });
  assert.equal(text(listing), cli(["docs"]).stdout);
  const unknown = await client.callTool({ name: "docs", arguments: { codes: ["KELQ99"] } });
  assert.equal(unknown.isError, true);
  const { resources } = await client.listResources();
  assert.equal(resources.length, 21);
  assert.ok(resources.every((r) => r.uri.startsWith("kel://rules/KEL") && r.mimeType === "text/markdown"));
  const read = await client.readResource({ uri: "kel://rules/KELN03" });
  assert.ok(read.contents[0].text.startsWith("# KELN03"));
  await assert.rejects(client.readResource({ uri: "kel://rules/NOPE" }), /Resource not found/);
});

check("a path outside the roots is refused, for reading and writing", async ({ client }) => {
  const secret = path.join(outside, "secret.py");
  const mtime = fs.statSync(secret).mtimeMs;
  for (const args of [{ paths: [secret] }, { paths: ["../outside"] }]) {
    const lint = await client.callTool({ name: "lint", arguments: args });
    assert.equal(lint.isError, true);
    assert.match(text(lint), /outside the roots/);
    const fix = await client.callTool({ name: "fix", arguments: { ...args, write: true } });
    assert.equal(fix.isError, true);
  }
  assert.equal(fs.readFileSync(secret, "utf8"), secretText);
  assert.equal(fs.statSync(secret).mtimeMs, mtime);
});

check("a link out of the roots is not followed", async ({ client }) => {
  const direct = await client.callTool({ name: "fix", arguments: { paths: ["link.py"], write: true } });
  assert.equal(direct.isError, true);
  assert.match(text(direct), /outside the roots/);
  const walk = await client.callTool({ name: "lint", arguments: { paths: ["."], select: ["ALL"] } });
  assert.ok(walk.structuredContent.findings.every((f) => !f.path.includes("secret") && !f.path.includes("linkdir")));
  assert.ok(walk.structuredContent.problems.some((p) => p.includes("link.py")));
  assert.equal(fs.readFileSync(path.join(outside, "secret.py"), "utf8"), secretText);
});

check("wrong argument types and unknown tools", async ({ client }) => {
  const wrong = await client.callTool({ name: "lint", arguments: { paths: "pkg" } });
  assert.equal(wrong.isError, true);
  assert.match(text(wrong), /`paths` must be an array/);
  const both = await client.callTool({ name: "lint", arguments: {} });
  assert.equal(both.isError, true);
  await assert.rejects(client.callTool({ name: "nope", arguments: {} }), /Unknown tool/);
});

check("concurrent calls are all answered, each with its own result", async ({ client }) => {
  const calls = ["pkg/mod.py", "pkg/clean.py", "copy/mod.py", "pkg/mod.py", "pkg"].map((p) =>
    client.callTool({ name: "lint", arguments: { paths: [p] } }));
  const results = await Promise.all(calls);
  assert.equal(results[1].structuredContent.count, 0);
  assert.equal(results[0].structuredContent.count, results[3].structuredContent.count);
  assert.ok(results.every((r) => r.isError === false));
});

check("a cancelled call goes unanswered and the server goes on", async ({ client }) => {
  const controller = new AbortController();
  const pending = client.callTool({ name: "lint", arguments: { paths: ["."] } }, undefined, { signal: controller.signal });
  controller.abort("changed my mind");
  await assert.rejects(pending);
  const after = await client.callTool({ name: "lint", arguments: { paths: ["pkg/clean.py"] } });
  assert.equal(after.isError, false);
});

check("a client that lists no roots: the working directory stands for them", async () => {
  const { client } = await connect([]);
  const inside = await client.callTool({ name: "lint", arguments: { paths: ["pkg/clean.py"] } });
  assert.equal(inside.isError, false);
  const outsideCall = await client.callTool({ name: "lint", arguments: { paths: [path.join(outside, "secret.py")] } });
  assert.equal(outsideCall.isError, true);
  await client.close();
});

check("a source too big for the memory there is: an error result, and the server goes on", async () => {
  if (process.env.KEL_SANITIZED === "1") return; // the sanitizers do not fit an address-space limit
  const { client } = await connect(undefined, { addressSpaceKiB: 700 * 1024 });
  const source = "x=1;".repeat(10_000_000) + "\n";
  const big = await client.callTool({ name: "lint", arguments: { source, filename: "big.py" } }, undefined, { timeout: 30000 });
  assert.equal(big.isError, true);
  assert.equal(text(big), "out of memory: narrow the request\n");
  const after = await client.callTool({ name: "lint", arguments: { paths: ["pkg/clean.py"] } });
  assert.equal(after.isError, false);
  await client.close();
});

check("a report longer than an answer: the start of the command line's report and a note of its whole size", async ({ client }) => {
  const source = "x=1;".repeat(60000) + "\n";
  const result = await client.callTool({ name: "lint", arguments: { source, filename: "dense.py" } });
  const whole = cli(["--stdin-filename", "dense.py", "-"], source).stdout;
  const shown = text(result);
  const note = /\[kel: the report was cut at (\d+) of its (\d+) bytes; narrow the request[^\n]*\]\n$/.exec(shown);
  assert.ok(note, shown.slice(-300));
  const [cut, total] = [Number(note[1]), Number(note[2])];
  assert.equal(total, Buffer.byteLength(whole));
  assert.ok(cut <= 1 << 20 && cut > (1 << 20) - 4096, `cut at ${cut}`);
  assert.equal(shown.slice(0, note.index), Buffer.from(whole).subarray(0, cut).toString());
});

check("excludes: a directory above the root never counts; a source below an excluded one is left out", async () => {
  const inner = path.join(top, "generated", "inner");
  write(path.join(inner, "pyproject.toml"), '[tool.kel]\nexclude = ["generated", "gen"]\n');
  write(path.join(inner, "a.py"), "x = 1\n");
  write(path.join(inner, "gen", "b.py"), "y = 1\n");
  const { client } = await connect([{ uri: pathToFileURL(inner).href }]);
  const run = (args, input) => spawnSync(kel, args, { cwd: inner, input, encoding: "utf8" }).stdout;
  for (const given of [".", inner]) {
    const result = await client.callTool({ name: "lint", arguments: { paths: [given] } });
    assert.deepEqual(result.structuredContent.findings, JSON.parse(run(["--output-format", "json", given])), given);
    assert.equal(result.structuredContent.files, 1, given);
  }
  const source = "if a:\n    pass\nz = 1\n";
  const lint = await client.callTool({ name: "lint", arguments: { source, filename: "gen/new.py" } });
  assert.equal(lint.structuredContent.files, 0);
  assert.equal(run(["--output-format", "json", "--stdin-filename", "gen/new.py", "-"], source), "[]\n");
  const fix = await client.callTool({ name: "fix", arguments: { source, filename: "gen/new.py" } });
  assert.equal(fix.structuredContent.diff, "");
  assert.equal(fix.structuredContent.fixed_source, run(["--fix", "--stdin-filename", "gen/new.py", "-"], source));
  await client.close();
});

// Raw lines, below the SDK: what a broken client may send.
async function rawSession(lines, { closeEarly = false } = {}) {
  const child = spawn(kel, ["mcp"], { cwd: root, stdio: ["pipe", "pipe", "pipe"] });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  for (const line of lines) child.stdin.write(line + "\n");
  if (closeEarly) child.stdin.end();
  const responses = async (count) => {
    for (let i = 0; i < 100 && out.split("\n").filter(Boolean).length < count; i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    return out.split("\n").filter(Boolean).map((l) => JSON.parse(l));
  };
  return { child, responses, exited };
}

check("malformed lines get errors and the server keeps serving", async () => {
  const { child, responses, exited } = await rawSession([
    "this is not json",
    '{"jsonrpc":"2.0","id":1,"method":"no/such/method"}',
    '{"jsonrpc":"2.0","id":2}',
    '{"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},' +
      '"clientInfo":{"name":"raw","version":"0"}}}',
    '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"lint","arguments":{"paths":[7]}}}',
    '{"jsonrpc":"2.0","id":5,"method":"ping"}',
  ]);
  const got = await responses(6);
  const byId = new Map(got.map((m) => [JSON.stringify(m.id), m]));
  assert.equal(byId.get("null").error.code, -32700);
  assert.equal(byId.get("1").error.code, -32601);
  assert.equal(byId.get("2").error.code, -32600);
  assert.equal(byId.get("3").result.protocolVersion, "2025-11-25");
  assert.equal(byId.get("4").result.isError, true);
  assert.deepEqual(byId.get("5").result, {});
  child.stdin.end();
  assert.equal(await exited, 0);
});

check("version negotiation: each served version is answered as asked", async () => {
  for (const version of ["2025-11-25", "2025-06-18", "2025-03-26"]) {
    const { responses, exited } = await rawSession([
      JSON.stringify({ jsonrpc: "2.0", id: 1, method: "initialize",
                       params: { protocolVersion: version, capabilities: {}, clientInfo: { name: "raw", version: "0" } } }),
    ], { closeEarly: true });
    const [answer] = await responses(1);
    assert.equal(answer.result.protocolVersion, version);
    assert.equal(await exited, 0);
  }
});

check("standard input closed in the middle of a request: a clean exit", async () => {
  const { exited } = await rawSession(['{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"lint",'],
                                      { closeEarly: true });
  assert.equal(await exited, 0);
});

// ---------------------------------------------------------------- run
let failed = 0;
const session = await connect();
for (const { name, body } of checks) {
  try {
    await body(session);
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}
await session.client.close();
fs.rmSync(top, { recursive: true, force: true });
if (failed) {
  console.log(`${failed} of ${checks.length} failed`);
  process.exit(1);
}
console.log(`all ${checks.length} passed`);
