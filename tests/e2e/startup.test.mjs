// Start-up as a host sees it: the one failure line on standard error, status 1, and nothing at
// all on standard output when the environment or the configuration file is wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { scratchDir } from './harness.mjs';

const binary = process.env.QUILLMAP_BINARY;

function start(env, input = '') {
  const home = scratchDir('home-');
  const result = spawnSync(binary, [], {
    env: { PATH: process.env.PATH, HOME: home, ...env },
    input,
    encoding: 'utf8',
    timeout: 10000,
  });
  return { home, status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function configFile(text) {
  const dir = scratchDir('config-');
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
    name: 'no home folder and no QUILLMAP_CONFIG',
    env: () => ({ HOME: '' }),
    line: () =>
      'Configuration validation failed: QUILLMAP_CONFIG must be set to an absolute path, as there is no home directory to find ~/.quillmap/config.json in',
  },
  {
    name: 'a time-out of 0',
    env: () => ({ QUILLMAP_CONFIG: configFile('{"authToken":"t","timeoutMs":0}') }),
    line: () => 'Configuration validation failed: timeoutMs must be a whole number of milliseconds, at least 1',
  },
  {
    name: 'folder at the path',
    env: () => {
      const dir = scratchDir('folder-');
      mkdirSync(join(dir, 'config.json'));
      return { QUILLMAP_CONFIG: join(dir, 'config.json') };
    },
    line: () => 'Is a directory (os error 21)',
  },
  {
    // Opening a named pipe waits for a writer; the start must not.
    name: 'named pipe at the path',
    env: () => {
      const path = join(scratchDir('fifo-'), 'config.json');
      execFileSync('mkfifo', [path]);
      return { QUILLMAP_CONFIG: path };
    },
    line: (home, env) => `${env.QUILLMAP_CONFIG} is a named pipe (FIFO), not a regular file`,
  },
];

for (const c of failures) {
  test(`start-up fails with one line: ${c.name}`, () => {
    const env = c.env();
    const run = start(env);
    assert.equal(run.status, 1);
    assert.equal(run.stdout, '');
    assert.equal(run.stderr, `Failed to start server: ${c.line(run.home, env)}\n`);
  });
}

test('a system that cannot give the scheduler its drivers stops the process before any start-up step', (t) => {
  // Four descriptors: enough to load the program, too few for the event loop.
  const home = scratchDir('home-');
  const result = spawnSync('/bin/sh', ['-c', 'ulimit -n 4 && exec "$0"', binary], {
    env: { PATH: process.env.PATH, HOME: home },
    input: '',
    encoding: 'utf8',
    timeout: 10000,
  });
  if (result.stderr.includes('Sanitizer')) {
    // The sanitizers' own checks need descriptors too, and report false faults without them.
    t.skip('a sanitizer build cannot run with four descriptors');
    return;
  }
  assert.match(result.stderr, /^Failed building the Runtime: .+\n$/);
  assert.notEqual(result.status, 0);
  assert.notEqual(result.status, 1);
  assert.equal(result.stdout, '');
});
