// Drives `kel server` with the protocol client that VS Code's language
// client is built on. KEL names the binary under test.
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { afterEach, test } = require('node:test');
const rpc = require('vscode-languageserver-protocol/node');

const KEL = process.env.KEL;
assert.ok(KEL, 'KEL must name the kel binary');

// Every server started and every folder made, so that a failed test
// leaves none behind.
const children = [];
const folders = [];
afterEach(() => {
  for (const child of children.splice(0)) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  for (const folder of folders.splice(0)) fs.rmSync(folder, { recursive: true, force: true });
});

function tempWorkspace() {
  const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'kel-lsp-')));
  folders.push(folder);
  return folder;
}

function uriOf(file) {
  return 'file://' + file.split('/').map(encodeURIComponent).join('/');
}

// A running server and a protocol connection to it, with everything it
// sent kept for the test to wait on.
class Session {
  // `addressSpaceKiB` limits the memory the server may map.
  constructor(root, capabilities = {}, { addressSpaceKiB } = {}) {
    this.root = root;
    this.capabilities = capabilities;
    const [command, args] = addressSpaceKiB
      ? ['/bin/sh', ['-c', 'ulimit -v "$1" && exec "$0" server', KEL, String(addressSpaceKiB)]]
      : [KEL, ['server']];
    this.child = spawn(command, args, { cwd: root, stdio: ['pipe', 'pipe', 'inherit'] });
    children.push(this.child);
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    this.connection = rpc.createProtocolConnection(
      new rpc.StreamMessageReader(this.child.stdout),
      new rpc.StreamMessageWriter(this.child.stdin));
    this.published = [];
    this.messages = [];
    this.logs = [];
    this.registrations = [];
    this.waiters = [];
    this.connection.onNotification(rpc.PublishDiagnosticsNotification.type, (params) => {
      this.published.push(params);
      this.wake();
    });
    this.connection.onNotification(rpc.ShowMessageNotification.type, (params) => {
      this.messages.push(params);
      this.wake();
    });
    this.connection.onNotification(rpc.LogMessageNotification.type, (params) => {
      this.logs.push(params);
      this.wake();
    });
    this.connection.onRequest(rpc.RegistrationRequest.type, (params) => {
      this.registrations.push(...params.registrations);
      this.wake();
      return null;
    });
    this.connection.listen();
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  // Resolves once `predicate()` holds, failing after ten seconds.
  async until(predicate, what) {
    const deadline = Date.now() + 10000;
    while (!predicate()) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 50);
      });
    }
  }

  async initialize() {
    const result = await this.connection.sendRequest(rpc.InitializeRequest.type, {
      processId: process.pid,
      rootUri: uriOf(this.root),
      workspaceFolders: [{ uri: uriOf(this.root), name: 'root' }],
      capabilities: this.capabilities,
    });
    await this.connection.sendNotification(rpc.InitializedNotification.type, {});
    return result;
  }

  open(file, text, version = 1) {
    return this.connection.sendNotification(rpc.DidOpenTextDocumentNotification.type, {
      textDocument: { uri: uriOf(file), languageId: 'python', version, text },
    });
  }

  change(file, version, contentChanges) {
    return this.connection.sendNotification(rpc.DidChangeTextDocumentNotification.type, {
      textDocument: { uri: uriOf(file), version },
      contentChanges,
    });
  }

  // The last diagnostics published for `file` at `version` or later.
  async diagnosticsOf(file, version) {
    const uri = uriOf(file);
    const find = () => [...this.published].reverse().find((p) => p.uri === uri && p.version >= version);
    await this.until(() => find() !== undefined, `diagnostics of ${file} v${version}`);
    return find();
  }

  async close() {
    await this.connection.sendRequest(rpc.ShutdownRequest.type);
    await this.connection.sendNotification(rpc.ExitNotification.type);
    const code = await this.exited;
    this.connection.dispose();
    return code;
  }
}

// What `kel --output-format json` reports for `text` saved as `file`, with
// columns turned into UTF-16 units of the line (kel counts characters).
function commandLineFindings(file, text) {
  fs.writeFileSync(file, text);
  let output;
  try {
    output = execFileSync(KEL, ['--output-format', 'json', file], { cwd: path.dirname(file) });
  } catch (error) {
    output = error.stdout; // findings make the exit status 1
  }
  const lines = text.split(/\r\n|\r|\n/);
  const units = (line, column) => Array.from(lines[line - 1] ?? '').slice(0, column - 1).join('').length;
  return JSON.parse(output.toString())
    .map((f) => ({ code: f.code, line: f.line - 1, character: units(f.line, f.column) }))
    .sort((a, b) => a.line - b.line || a.character - b.character || a.code.localeCompare(b.code));
}

function shapeOf(diagnostics) {
  return diagnostics
    .map((d) => ({ code: d.code, line: d.range.start.line, character: d.range.start.character }))
    .sort((a, b) => a.line - b.line || a.character - b.character || a.code.localeCompare(b.code));
}

test('incremental edits with non-ASCII text are placed by UTF-16 units', async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'wide.py');
  const session = new Session(root);
  const init = await session.initialize();
  assert.equal(init.capabilities.positionEncoding, 'utf-16');
  assert.equal(init.capabilities.textDocumentSync.change, rpc.TextDocumentSyncKind.Incremental);

  let text = 's = "\u{1D11E}\u00e9"; t = 1\nif s:\n    pass\nvalue = 2\n';
  await session.open(file, text);
  let published = await session.diagnosticsOf(file, 1);
  assert.deepEqual(shapeOf(published.diagnostics), commandLineFindings(path.join(root, 'wide_cli.py'), text));
  // "t" stands after a surrogate pair: UTF-16 column 11, the 11th character.
  assert.ok(published.diagnostics.some((d) => d.code === 'KELN03' && d.range.start.character === 11));

  // Rename "t" to "total", insert a line with more wide characters above,
  // and a character inside the string, in UTF-16 positions.
  const edits = [
    { range: { start: { line: 0, character: 11 }, end: { line: 0, character: 12 } }, text: 'total' },
    { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text: 'w = "\u{1F600}\u{1F600}"\n' },
    { range: { start: { line: 1, character: 7 }, end: { line: 1, character: 7 } }, text: '\u00fc' },
  ];
  for (const edit of edits) {
    const lines = text.split('\n');
    const line = lines[edit.range.start.line];
    lines[edit.range.start.line] =
      line.slice(0, edit.range.start.character) + edit.text + line.slice(edit.range.end.character);
    text = lines.join('\n');
  }
  await session.change(file, 2, edits);
  published = await session.diagnosticsOf(file, 2);
  assert.equal(published.version, 2);
  assert.deepEqual(shapeOf(published.diagnostics), commandLineFindings(path.join(root, 'wide_cli.py'), text));

  // Positions past the end are clamped to it and reported, not fatal.
  await session.change(file, 3, [{ range: { start: { line: 99, character: 0 }, end: { line: 99, character: 5 } }, text: 'x = 1\n' }]);
  published = await session.diagnosticsOf(file, 3);
  assert.ok(session.logs.some((l) => /past the document's end/.test(l.message)));
  assert.equal(await session.close(), 0);
});

test('a burst of changes is checked for its last version only', async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'burst.py');
  const session = new Session(root);
  await session.initialize();
  const body = Array.from({ length: 3000 }, (_, i) => `def handle_${i}():\n    return ${i}\n`).join('\n');
  await session.open(file, body);
  await session.diagnosticsOf(file, 1);
  const before = session.published.length;
  // Twenty one-character edits written at once.
  for (let version = 2; version <= 21; ++version) {
    session.change(file, version, [{ range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, text: '#' }]);
  }
  const last = await session.diagnosticsOf(file, 21);
  const burst = session.published.slice(before);
  assert.equal(last.version, 21);
  assert.ok(burst.length < 20, `published ${burst.length} times for 20 changes`);
  const versions = burst.map((p) => p.version);
  assert.deepEqual(versions, [...versions].sort((a, b) => a - b), 'versions never go back');
  assert.equal(await session.close(), 0);
});

test('pull diagnostics, code actions and hover', async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'pulled.py');
  const session = new Session(root, { textDocument: { diagnostic: { dynamicRegistration: false } } });
  await session.initialize();
  const text = 'if True:\n    pass\nvalue = 1\n';
  await session.open(file, text);
  const textDocument = { uri: uriOf(file) };
  const report = await session.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, { textDocument });
  assert.equal(report.kind, 'full');
  assert.deepEqual(shapeOf(report.items), commandLineFindings(path.join(root, 'pulled_cli.py'), text));
  const again = await session.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, {
    textDocument, previousResultId: report.resultId,
  });
  assert.equal(again.kind, 'unchanged');
  assert.equal(session.published.length, 0, 'a pulling client gets no pushed diagnostics');

  const range = { start: { line: 2, character: 0 }, end: { line: 2, character: 0 } };
  const actions = await session.connection.sendRequest(rpc.CodeActionRequest.type, {
    textDocument, range, context: { diagnostics: report.items },
  });
  const titles = actions.map((a) => a.title);
  assert.ok(titles.includes('Silence KELF01 on this line'), titles.join(', '));
  const fixAll = actions.find((a) => a.kind === 'source.fixAll.kel');
  assert.ok(fixAll);
  const [edit] = fixAll.edit.changes[uriOf(file)];
  assert.equal(edit.newText, '\n');

  const hover = await session.connection.sendRequest(rpc.HoverRequest.type, { textDocument, position: { line: 2, character: 2 } });
  assert.equal(hover.contents.kind, 'markdown');
  assert.match(hover.contents.value, /KELF01/);
  assert.equal(await session.close(), 0);
});

test('cancelled requests are answered as cancelled and the server goes on', async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'large.py');
  const session = new Session(root, { textDocument: { diagnostic: {} } });
  await session.initialize();
  await session.open(file, Array.from({ length: 5000 }, (_, i) => `value_${i} = ${i}\n`).join(''));
  const textDocument = { uri: uriOf(file) };
  const outcomes = await Promise.all(Array.from({ length: 30 }, (_, i) => {
    const source = new rpc.CancellationTokenSource();
    const pending = session.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, { textDocument }, source.token);
    if (i > 0) source.cancel();
    return pending.then(() => 'answered', (error) => error.code);
  }));
  assert.equal(outcomes[0], 'answered');
  assert.ok(outcomes.includes(rpc.LSPErrorCodes.RequestCancelled), outcomes.join(','));
  // Still serving.
  const report = await session.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, { textDocument });
  assert.equal(report.kind, 'full');
  assert.equal(await session.close(), 0);
});

test('a changed configuration file is read again; a broken one is shown once and the last good one stays', async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'configured.py');
  const config = path.join(root, '.kel.toml');
  const session = new Session(root, { workspace: { didChangeWatchedFiles: { dynamicRegistration: true } } });
  await session.initialize();
  await session.until(() => session.registrations.length > 0, 'the watcher registration');
  const patterns = session.registrations[0].registerOptions.watchers.map((w) => w.globPattern);
  assert.deepEqual(patterns.sort(), ['**/.kel.toml', '**/kel.toml', '**/pyproject.toml']);

  await session.open(file, 'x = 1\nif x:\n    pass\ny = 2\n');
  let codes = (await session.diagnosticsOf(file, 1)).diagnostics.map((d) => d.code);
  assert.ok(codes.includes('KELN03'));
  const changed = () => session.connection.sendNotification(rpc.DidChangeWatchedFilesNotification.type, {
    changes: [{ uri: uriOf(config), type: rpc.FileChangeType.Changed }],
  });

  fs.writeFileSync(config, 'ignore = ["KELN03"]\n');
  let seen = session.published.length;
  await changed();
  await session.until(() => session.published.length > seen, 'diagnostics after the change');
  codes = session.published.at(-1).diagnostics.map((d) => d.code);
  assert.deepEqual(codes, ['KELF01']);

  fs.writeFileSync(config, 'ignore = [\n');
  seen = session.published.length;
  await changed();
  await session.until(() => session.published.length > seen, 'diagnostics after the broken change');
  await changed();
  await session.until(() => session.published.length > seen + 1, 'diagnostics after the second notice');
  assert.equal(session.messages.length, 1, 'the broken file is shown once');
  assert.equal(session.messages[0].type, rpc.MessageType.Error);
  assert.match(session.messages[0].message, /\.kel\.toml/);
  codes = session.published.at(-1).diagnostics.map((d) => d.code);
  assert.deepEqual(codes, ['KELF01'], 'the last good settings stay');
  assert.equal(await session.close(), 0);
});

test('memory goes back after a large document is closed', { skip: process.env.KEL_SANITIZED === '1' && 'not measured under the sanitizers' }, async () => {
  const root = tempWorkspace();
  const file = path.join(root, 'huge.py');
  const session = new Session(root);
  await session.initialize();
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${session.child.pid}/status`, 'utf8'))[1]);
  await session.open(path.join(root, 'small.py'), 'value = 1\n');
  await session.diagnosticsOf(path.join(root, 'small.py'), 1);
  const base = rss();
  const big = Array.from({ length: 200000 }, (_, i) => `def handle_${i}(count):\n    return count + ${i}\n`).join('\n');
  await session.open(file, big);
  await session.diagnosticsOf(file, 1);
  const grown = rss();
  const seen = session.published.length;
  await session.connection.sendNotification(rpc.DidCloseTextDocumentNotification.type, { textDocument: { uri: uriOf(file) } });
  await session.until(() => session.published.slice(seen).some((p) => p.uri === uriOf(file)), 'the close');
  const after = rss();
  // The server holds at least the document's text while it is open, and
  // gives back all but a quarter of that when it is closed.
  const textKiB = Buffer.byteLength(big) / 1024;
  assert.ok(grown - base > textKiB, `the document grew the server by ${grown - base} KiB only`);
  assert.ok(after - base < textKiB / 4, `base ${base} KiB, open ${grown} KiB, closed ${after} KiB`);
  assert.equal(await session.close(), 0);
});

// Raw bytes, for what no well-behaved client sends.
function rawSession(root) {
  const child = spawn(KEL, ['server'], { cwd: root, stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  let buffer = Buffer.alloc(0);
  const messages = [];
  child.stdout.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const headerEnd = buffer.indexOf('\r\n\r\n');
      if (headerEnd < 0) break;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, headerEnd).toString())[1]);
      if (buffer.length < headerEnd + 4 + length) break;
      messages.push(JSON.parse(buffer.subarray(headerEnd + 4, headerEnd + 4 + length).toString()));
      buffer = buffer.subarray(headerEnd + 4 + length);
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  return { child, messages, exited, frame };
}

test('malformed frames and bodies get errors or log lines, and the server keeps serving', async () => {
  const root = tempWorkspace();
  const { child, messages, exited, frame } = rawSession(root);
  const initialize = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } });
  child.stdin.write('Content-Length: lots\r\n\r\n{"jsonrpc":"2.0"}');
  child.stdin.write(frame('{"jsonrpc": "2.0", "id": 7, "method"'));
  child.stdin.write('X-Nothing: 1\r\n\r\n');
  child.stdin.write(frame('[1, 2]'));
  child.stdin.write(frame(initialize));
  child.stdin.write(frame(JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'textDocument/hover', params: { textDocument: 5 } })));
  child.stdin.write(frame(JSON.stringify({ jsonrpc: '2.0', id: 3, method: 'kel/nothing' })));
  child.stdin.write(frame(JSON.stringify({ jsonrpc: '2.0', id: 4, method: 'shutdown' })));
  child.stdin.write(frame(JSON.stringify({ jsonrpc: '2.0', method: 'exit' })));
  assert.equal(await exited, 0);
  const byId = (id) => messages.find((m) => m.id === id);
  const errors = messages.filter((m) => m.id === null).map((m) => m.error.code);
  assert.deepEqual(errors, [-32700, -32600]);
  assert.ok(byId(1).result.capabilities);
  assert.equal(byId(2).error.code, -32602);
  assert.equal(byId(3).error.code, -32601);
  assert.equal(byId(4).result, null);
  const logged = messages.filter((m) => m.method === 'window/logMessage').map((m) => m.params.message);
  assert.equal(logged.length, 2, logged.join('\n'));
});

test('exit without shutdown ends with status 1, and so does the end of the input', async () => {
  const root = tempWorkspace();
  const first = rawSession(root);
  first.child.stdin.write(first.frame(JSON.stringify({ jsonrpc: '2.0', method: 'exit' })));
  assert.equal(await first.exited, 1);
  const second = rawSession(root);
  second.child.stdin.end(second.frame(JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } })));
  assert.equal(await second.exited, 1);
});

// The rules see a document's path relative to the deepest workspace folder
// holding it: here a module under tests/ is a test module only while the
// folder above tests/ is the deepest one.
test('the rules see the open documents at their new paths once the workspace folders change', async () => {
  for (const pulling of [false, true]) {
    const root = tempWorkspace();
    const inner = path.join(root, 'tests', 'inner');
    fs.mkdirSync(inner, { recursive: true });
    fs.writeFileSync(path.join(root, '.kel.toml'), 'select = ["KELS"]\nmodule-line-limit = 1\ntest-module-line-limit = 100\n');
    const file = path.join(inner, 'module.py');
    const capabilities = pulling ? { textDocument: { diagnostic: {} } } : {};
    const session = new Session(root, capabilities);
    await session.initialize();
    await session.open(file, 'value = 1\nother = 2\n');
    const textDocument = { uri: uriOf(file) };
    let resultId;
    const codes = async (version) => {
      if (!pulling) return (await session.diagnosticsOf(file, version)).diagnostics.map((d) => d.code);
      const report = await session.connection.sendRequest(rpc.DocumentDiagnosticRequest.type, {
        textDocument, previousResultId: resultId,
      });
      assert.equal(report.kind, 'full', 'a document that moved is not reported unchanged');
      resultId = report.resultId;
      return report.items.map((d) => d.code);
    };
    const folders = (event) => session.connection.sendNotification(
      rpc.DidChangeWorkspaceFoldersNotification.type, { event: { added: [], removed: [], ...event } });
    const seen = () => session.published.length;
    const steps = [
      [{}, [], 'tests/inner/module.py is a test module'],
      [{ added: [{ uri: uriOf(inner), name: 'inner' }] }, ['KELS01'], 'module.py is not'],
      [{ removed: [{ uri: uriOf(inner), name: 'inner' }] }, [], 'tests/inner/module.py again'],
    ];
    for (const [event, expected, what] of steps) {
      const before = seen();
      if (Object.keys(event).length > 0) {
        await folders(event);
        if (!pulling) await session.until(() => seen() > before, `diagnostics after: ${what}`);
      }
      assert.deepEqual(await codes(1), expected, `${pulling ? 'pulled' : 'pushed'}: ${what}`);
    }
    assert.equal(await session.close(), 0);
  }
});

test('an open document costs about its text and findings, not buffers of its own', { skip: process.env.KEL_SANITIZED === '1' && 'not measured under the sanitizers' }, async () => {
  const root = tempWorkspace();
  const session = new Session(root);
  await session.initialize();
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${session.child.pid}/status`, 'utf8'))[1]);
  const file = (i) => path.join(root, `small_${i}.py`);
  await session.open(file(0), 'value = 1\n');
  await session.diagnosticsOf(file(0), 1);
  const base = rss();
  const count = 3000;
  for (let i = 1; i <= count; ++i) session.open(file(i), 'x = 1\nif x:\n    y = 2\nz = 3\n');
  await session.until(() => new Set(session.published.map((p) => p.uri)).size > count, 'every document checked');
  const perDocument = (rss() - base) / count;
  assert.ok(perDocument < 8, `${perDocument.toFixed(1)} KiB for each small open document`);
  assert.equal(await session.close(), 0);
});

test('a document too big for the memory there is is reported as not checked, and the server goes on', { skip: process.env.KEL_SANITIZED === '1' && 'the sanitizers do not fit an address-space limit' }, async () => {
  const root = tempWorkspace();
  const session = new Session(root, {}, { addressSpaceKiB: 700 * 1024 });
  await session.initialize();
  const small = path.join(root, 'small.py');
  const big = path.join(root, 'big.py');
  await session.open(small, 'x = 1\n');
  await session.diagnosticsOf(small, 1);
  await session.open(big, 'x=1;'.repeat(10_000_000) + '\n');
  const published = await session.diagnosticsOf(big, 1);
  assert.deepEqual(published.diagnostics.map((d) => [d.severity, d.message]),
                   [[rpc.DiagnosticSeverity.Error, 'failed to check the document: out of memory']]);
  assert.ok(session.logs.some((l) => l.message === `failed to check ${uriOf(big)}: out of memory`));
  // Still serving, the other document too.
  await session.change(small, 2, [{ text: 'y = 2\n' }]);
  assert.deepEqual((await session.diagnosticsOf(small, 2)).diagnostics.map((d) => d.code), ['KELN03']);
  const hover = await session.connection.sendRequest(rpc.HoverRequest.type, {
    textDocument: { uri: uriOf(small) }, position: { line: 0, character: 0 } });
  assert.match(hover.contents.value, /KELN03/);
  assert.equal(await session.close(), 0);
});
