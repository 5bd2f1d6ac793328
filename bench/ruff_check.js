// Lints every file named in a list file with the WebAssembly build of a
// peer linter, in one process. Usage: node ruff_check.js MODULE_DIR LIST
const fs = require("fs");
const path = require("path");
const { Workspace, PositionEncoding } = require(path.join(process.argv[2], "@astral-sh/ruff-wasm-nodejs"));
const settings = Object.assign({}, Workspace.defaultSettings(), { "target-version": "py313" });
const ws = new Workspace(settings, PositionEncoding.Utf8);
const files = fs.readFileSync(process.argv[3], "utf8").split("\n").filter(Boolean);
let diagnostics = 0;
for (const f of files) {
  let text;
  try { text = fs.readFileSync(f, "utf8"); } catch (e) { continue; }
  try { diagnostics += ws.check(text).length; } catch (e) { /* unparsable input */ }
}
console.error(`checked ${files.length} files, ${diagnostics} diagnostics`);
