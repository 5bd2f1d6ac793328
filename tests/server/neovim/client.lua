-- Neovim's built-in client (0.7: vim.lsp.start_client) against `kel server`:
-- diagnostics compared with `kel --output-format json`, then a KELF01 quick
-- fix and the fix-all action applied, and the buffer compared with what
-- `kel --fix` wrote. Environment: KEL, FIXTURE (the file to open),
-- EXPECTED (the json findings of it), FIXED (the file `kel --fix` fixed).
local failures = 0
local function fail(message)
  io.stderr:write('FAIL: ' .. message .. '\n')
  failures = failures + 1
end
local function finish()
  if failures == 0 then
    io.stderr:write('neovim client: all checks passed\n')
    vim.cmd('qall!')
  else
    vim.cmd('cquit 1')
  end
end

local function read_file(path)
  local file = assert(io.open(path, 'rb'))
  local text = file:read('*a')
  file:close()
  return text
end

-- Everything below runs inside one protected call: an error ends the run
-- with a failure instead of leaving Neovim waiting.
local function run()
  local fixture = os.getenv('FIXTURE')
  vim.cmd('edit ' .. vim.fn.fnameescape(fixture))
  local bufnr = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({
    name = 'kel',
    cmd = { os.getenv('KEL'), 'server' },
    root_dir = vim.fn.fnamemodify(fixture, ':h'),
    flags = { debounce_text_changes = 0 },
  })
  vim.lsp.buf_attach_client(bufnr, client_id)
  local client = vim.lsp.get_client_by_id(client_id)

  local function kel_diagnostics()
    local found = {}
    for _, d in ipairs(vim.diagnostic.get(bufnr)) do
      if d.source == 'kel' then table.insert(found, d) end
    end
    return found
  end
  local function code_of(d) return d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) end
  local function key(code, line, col) return string.format('%s@%d:%d', code, line, col) end

  if not vim.wait(10000, function() return #kel_diagnostics() > 0 end, 20) then
    fail('no diagnostics within 10 s')
    return
  end

  -- Codes and positions as the command line gives them (columns there are
  -- characters; Neovim's are bytes of the line).
  local expected = {}
  for _, f in ipairs(vim.fn.json_decode(read_file(os.getenv('EXPECTED')))) do
    local line = vim.api.nvim_buf_get_lines(bufnr, f.line - 1, f.line, false)[1]
    table.insert(expected, key(f.code, f.line - 1, vim.str_byteindex(line, f.column - 1)))
  end
  local got = {}
  for _, d in ipairs(kel_diagnostics()) do table.insert(got, key(code_of(d), d.lnum, d.col)) end
  table.sort(expected)
  table.sort(got)
  if table.concat(expected, ' ') ~= table.concat(got, ' ') then
    fail('diagnostics differ from the command line:\n  got      ' .. table.concat(got, ' ') ..
         '\n  expected ' .. table.concat(expected, ' '))
  end

  -- The action at finding `d` of the kinds `only` that `pick` accepts; the
  -- run ends when there is none.
  local function action_at(d, only, pick, what)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(bufnr),
      range = { start = { line = d.lnum, character = 0 }, ['end'] = { line = d.lnum, character = 0 } },
      context = { diagnostics = { d.user_data.lsp }, only = only },
    }
    local response = client.request_sync('textDocument/codeAction', params, 5000, bufnr)
    for _, action in ipairs(response and response.result or {}) do
      if pick(action) then return action end
    end
    error('no ' .. what)
  end

  -- The quick fix of the first KELF01 finding.
  local function count_of(code)
    local n = 0
    for _, d in ipairs(kel_diagnostics()) do if code_of(d) == code then n = n + 1 end end
    return n
  end
  local before = count_of('KELF01')
  local target
  for _, d in ipairs(kel_diagnostics()) do
    if code_of(d) == 'KELF01' and (target == nil or d.lnum < target.lnum) then target = d end
  end
  local quickfix = action_at(target, { 'quickfix' }, function(a) return a.title:match('^Fix KELF01') end, 'KELF01 quick fix')
  vim.lsp.util.apply_workspace_edit(quickfix.edit, client.offset_encoding)
  if not vim.wait(10000, function() return count_of('KELF01') == before - 1 end, 20) then
    fail(string.format('KELF01 findings after the quick fix: %d, expected %d', count_of('KELF01'), before - 1))
  end

  -- Fix all, then the buffer must be what `kel --fix` wrote.
  local fix_all = action_at(kel_diagnostics()[1], { 'source.fixAll.kel' },
                            function(a) return a.kind == 'source.fixAll.kel' end, 'fix-all action')
  vim.lsp.util.apply_workspace_edit(fix_all.edit, client.offset_encoding)
  local buffer = table.concat(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false), '\n') .. '\n'
  if buffer ~= read_file(os.getenv('FIXED')) then
    fail('the buffer after fix-all differs from kel --fix:\n' .. buffer)
  end
  -- What is left after the fixes: no finding a fix resolves.
  vim.wait(10000, function() return count_of('KELF01') == 0 and count_of('KELF02') == 0 end, 20)
  if count_of('KELF01') + count_of('KELF02') ~= 0 then fail('fixable findings remain after fix-all') end

  vim.lsp.stop_client(client_id)
end

local ok, problem = xpcall(run, debug.traceback)
if not ok then fail(problem) end
finish()
