// Start-up as a host sees it: the one failure line on standard error, status 1, and nothing at
// all on standard output when the environment or the configuration file is wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const binary = process.env.QUILLMAP_BINARY;

function start(env, input = '') {
  const home = mkdtempSync(join(tmpdir(), 'quillmap-home-'));
  const result = spawnSync(binary, [], {
    env: { PATH: process.env.PATH, HOME: home, ...env },
    input,
    encoding: 'utf8',
    timeout: 10000,
  });
  return { home, status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function configFile(text) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmap-config-'));
  const path = join(dir, 'config.json');
  writeFileSync(path, text);
  return path;
}

const failures = [
  {
    name: 'no file at the default path',
    env: () => ({}),
    line: (home) => `Configuration file not found: ${home}/.quillmap/config.json`,
  },
  {
    name: 'relative QUILLMAP_CONFIG',
    env: () => ({ QUILLMAP_CONFIG: 'conf.json' }),
    line: () => 'Configuration validation failed: QUILLMAP_CONFIG must be an absolute path (got "conf.json")',
  },
  {
    name: 'bad QUILLMAP_TIPS',
    env: () => ({ QUILLMAP_CONFIG: configFile('{"authToken":"t"}'), QUILLMAP_TIPS: 'sometimes' }),
    line: () => 'Configuration validation failed: QUILLMAP_TIPS must be one of 1, true, on, yes, 0, false, off, no (got "sometimes")',
  },
  {
    name: 'file that is not JSON',
    env: () => ({ QUILLMAP_CONFIG: configFile('{"authToken": "t",}') }),
    line: () => 'Invalid JSON in config file: syntax error at line 1 column 19',
  },
  {
    name: 'file without a token',
    env: () => ({ QUILLMAP_CONFIG: configFile('{}') }),
    line: () => 'Configuration validation failed: authToken is required',
  },
  {
    name: 'folder at the path',
    env: () => {
      const dir = mkdtempSync(join(tmpdir(), 'quillmap-folder-'));
      mkdirSync(join(dir, 'config.json'));
      return { QUILLMAP_CONFIG: join(dir, 'config.json') };
    },
    line: () => 'Is a directory (os error 21)',
  },
];

for (const c of failures) {
  test(`start-up fails with one line: ${c.name}`, () => {
    const env = c.env();
    const run = start(env);
    assert.equal(run.status, 1);
    assert.equal(run.stdout, '');
    assert.equal(run.stderr, `Failed to start server: ${c.line(run.home)}\n`);
  });
}
