'use strict';
// The Node.js binding against a build's libraries, with Debian's Node.js on
// Linux and with Node.js for Windows under Wine.
//
//   node test.js (--module DIR | --project DIR) [--libraries DIR | --found-in DIR|package]
//     --settings build_settings.h --published published.txt [--version VERSION]
//
// --module: the module's folder (koffi from NODE_PATH); --project: a project
// that installed the npm package, whose corvanelumedra and koffi are used
// by name. --libraries: the folder to load() from; with none, the module
// finds the libraries itself, and --found-in says where that must be
// (package: the package's folder for this process). The expected values are
// worked out here from the build's settings (its build_settings.h, as the C
// tests read them) with Node's own Base64. Output goes through fs.writeSync:
// under Wine, Node's console to a pipe fails with EBADF. Scratch files go to
// the working directory.
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');
const { spawnSync } = require('child_process');
const { Worker, isMainThread, workerData, parentPort } = require('worker_threads');

const say = (text) => fs.writeSync(1, `${text}\n`);
const options = {};
const argv = isMainThread ? process.argv.slice(2) : workerData.argv;
for (let i = 0; i + 1 < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
// The module as a host gets it: by name from the installed project, or by
// its file; its koffi (the one it requires) with koffi.load recorded, so
// that the test sees which files the module loads.
const projectRequire = options.project && createRequire(path.resolve(options.project, 'package.json'));
const moduleDir = projectRequire
  ? path.dirname(projectRequire.resolve('corvanelumedra/package.json'))
  : path.resolve(options.module);
const moduleRequire = createRequire(path.join(moduleDir, 'corvanelumedra.cjs'));
const koffi = moduleRequire('koffi');
const loadedFiles = [];
const koffiLoad = koffi.load;
koffi.load = (file, ...rest) => {
  loadedFiles.push(file);
  return koffiLoad.call(koffi, file, ...rest);
};
const cl = projectRequire ? projectRequire('corvanelumedra') : require(path.join(moduleDir, 'corvanelumedra.cjs'));
if (options.libraries) cl.load(options.libraries);

const settingsText = fs.readFileSync(options.settings, 'latin1');
const define = (name) => new RegExp(`^#define ${name} (.+)$`, 'm').exec(settingsText)[1].trim();
const offset = Number(define('CORVANE_KEY_OFFSET'));
const mask = Number(define('LUMEDRA_MASK'));
const image = define('LUMEDRA_KEY_IMAGE').replace(/"/g, '');
const published = {};
for (const line of fs.readFileSync(options.published, 'latin1').split(/\r?\n/)) {
  if (line.trim() && !line.startsWith('#')) published[line.slice(0, line.indexOf(' '))] = line.slice(line.indexOf(' ') + 1);
}
const printing = ['Part3', 'Part4', 'Part5', 'Part6', 'Part7', 'Part8'];

const b64 = (bytes) => Buffer.from(Buffer.from(bytes).toString('base64'), 'latin1');
function expectedPart1(key) {
  return b64(b64(Buffer.from(key).reverse().map((b) => (b + offset) & 0xff)));
}
// One layer off a text of whole Base64 groups (characters behind the last
// whole group give nothing), up to the first zero byte, reversed.
function expectedPart2(text) {
  const decoded = Buffer.from(Buffer.from(text).subarray(0, text.length - (text.length % 4)).toString('latin1'), 'base64');
  const zero = decoded.indexOf(0);
  return Buffer.from(zero < 0 ? decoded : decoded.subarray(0, zero)).reverse();
}
function expectedKey() {
  const key = Buffer.from([...image].map((digit) => digit.charCodeAt(0) ^ mask));
  const zero = key.indexOf(0);
  if (zero >= 0) key.fill(0, zero);
  return key;
}
const hexLine = (newline) => [...published['hex-line']].map((c) => c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0') + ' ').join('') + newline;
const range = (from, count) => Buffer.from(Array.from({ length: count }, (_, i) => (from + i) & 0xff));

// The calls of one thread: wrong results counted.
function work(seed) {
  let wrong = 0;
  let state = seed + 1;
  const random = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return state % n; };
  const key = expectedKey();
  for (let i = 0; i < 300; i++) {
    const k = Buffer.from(Array.from({ length: random(190) }, () => 1 + random(255)));
    const encoded = cl.part1(k);
    if (!encoded.equals(expectedPart1(k))) wrong++;
    if (encoded.length <= 255 && !cl.part2(encoded).equals(expectedPart2(encoded))) wrong++;
    if (!cl.decrypt().equals(key) || cl.fragment('getPart').toString('latin1') !== published.getPart) wrong++;
  }
  return wrong;
}

function runWorkers(mode, count) {
  return Promise.all(Array.from({ length: count }, (_, seed) => new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { argv, mode, seed } });
    worker.on('message', resolve);
    worker.on('error', reject);
  })));
}

// This file run again by Node, its stdout in a file of the working
// directory.
function runChild(mode) {
  const file = path.resolve(`node-binding-${mode}-${process.pid}.out`);
  const fd = fs.openSync(file, 'w');
  const run = spawnSync(process.execPath, [__filename, ...argv, '--mode', mode], { stdio: ['ignore', fd, 'inherit'] });
  fs.closeSync(fd);
  const out = fs.readFileSync(file, 'latin1');
  fs.unlinkSync(file);
  assert.strictEqual(run.status, 0, `${mode}: ${run.error || run.status}`);
  return out;
}

const tests = {
  'Part1 and Part2'() {
    const keys = [Buffer.alloc(0), Buffer.from('a'), Buffer.from('abc'), Buffer.from('my key'), range(1, 189),
      Buffer.from([0xff, 0x80, 0x01]), Buffer.from([(256 - offset) & 0xff || 1]), Buffer.alloc(141, 'k')];
    for (const key of keys) {
      const encoded = cl.part1(key);
      assert.deepStrictEqual(encoded, expectedPart1(key), `Part1 of ${key.toString('hex')}`);
      if (encoded.length <= cl.PART2_MAX_TEXT) assert.deepStrictEqual(cl.part2(encoded), expectedPart2(encoded));
    }
    assert.strictEqual(cl.part2(Buffer.from('YWJj')).toString(), 'cba');
    assert.strictEqual(cl.part2('').length, 0);
    assert.strictEqual(cl.part2(Buffer.from('ab\0cd').toString('base64')).toString(), 'ba');
    assert.strictEqual(cl.part2('YWJjZGVmZm9').toString(), 'fedcba');
    assert.deepStrictEqual(cl.part1('ключ'), cl.part1(Buffer.from('ключ', 'utf8')));
    assert.deepStrictEqual(cl.part1(new Uint8Array([97, 98, 99])), expectedPart1(Buffer.from('abc')));
  },
  'limits and errors'() {
    assert.strictEqual(cl.part1(range(1, 189)).length, 336);
    assert.throws(() => cl.part1(range(1, 190)), { name: 'RangeError', message: /190 bytes long; the limit is 189/ });
    assert.throws(() => cl.part1('é'.repeat(95)), { name: 'RangeError', message: /the limit is 189/ });
    const text = Buffer.from(range(1, 189).toString('base64') + 'QUF');
    assert.strictEqual(text.length, 255);
    assert.deepStrictEqual(cl.part2(text), expectedPart2(text));
    assert.throws(() => cl.part2(Buffer.concat([text, Buffer.from('A')])), { name: 'RangeError', message: /256 bytes long; the limit is 255/ });
    assert.throws(() => cl.part1('a\0b'), { name: 'RangeError', message: /zero byte/ });
    assert.throws(() => cl.fragment('Part9'), { name: 'RangeError', message: /no fragment export "Part9"/ });
    assert.throws(() => cl.fragment('toString'), RangeError);
    // Never a null pointer: null and undefined are refused, not passed on.
    for (const value of [null, undefined, 7]) {
      assert.throws(() => cl.part1(value), TypeError);
      assert.throws(() => cl.part2(value), TypeError);
    }
    // The binding's buffers hold what the longest inputs give, worked out here.
    assert.ok(cl.PART1_OUT_SIZE >= expectedPart1(Buffer.alloc(189)).length + 1);
    assert.ok(cl.PART2_OUT_SIZE >= 3 * Math.floor(255 / 4) + 1);
    for (const [name, size] of Object.entries(cl.FRAGMENTS)) assert.ok(size >= published[name].length + 1, name);
    assert.strictEqual(cl.KEY_SIZE, 16);
  },
  'wrong types'() {
    // Every argument of another type: TypeError, never RangeError or a
    // lookup's error; a string out of range: RangeError.
    const wrong = {
      part1: [null, undefined, 7, true, {}, ['a']],
      part2: [null, undefined, 7, {}, ['YWJj']],
      fragment: [null, undefined, 3, ['Part3'], Buffer.from('Part3'), { name: 'Part3' }],
      load: [3, null, {}, ['/']],
    };
    for (const [name, values] of Object.entries(wrong)) {
      for (const value of values) assert.throws(() => cl[name](value), TypeError, `${name}(${String(value)})`);
    }
    for (const value of [3, null, {}]) assert.throws(() => new cl.Library(value), TypeError, `Library(${value})`);
    for (const name of ['Part9', 'part3', 'toString', '']) assert.throws(() => cl.fragment(name), RangeError, name);
  },
  'the buffers each export receives'() {
    // Each export's arguments as the binding passes them, recorded at the
    // call: an input holds its text and then its terminator, an output has
    // room for all the export writes there, worked out here.
    const library = new cl.Library(options.libraries);
    const seen = [];
    const recorded = (name, fn) => (...args) => {
      seen.push({ name, sizes: args.map((a) => a.length), zeros: args.map((a) => a.indexOf(0)) });
      return fn(...args);
    };
    for (const name of Object.keys(library._exports)) library._exports[name] = recorded(name, library._exports[name]);
    library._decrypt = recorded('decrypt', library._decrypt);
    const longest = range(1, 189);
    const text = Buffer.from(range(1, 189).toString('base64') + 'QUF');
    const calls = [
      ['Part1', () => library.part1(longest), longest.length, expectedPart1(longest).length + 1],
      ['Part1', () => library.part1('abc'), 3, expectedPart1(Buffer.from('abc')).length + 1],
      ['Part1', () => library.part1(''), 0, 1],
      ['Part2', () => library.part2(text), 255, 3 * Math.floor(255 / 4) + 1],
      ['Part2', () => library.part2('YWJj'), 4, 4],
      ...Object.keys(cl.FRAGMENTS).map((name) => [name, () => library.fragment(name), 0, published[name].length + 1]),
    ];
    for (const [, call] of calls) call();
    library.decrypt();
    assert.deepStrictEqual(seen.map((s) => s.name), [...calls.map(([name]) => name), 'decrypt']);
    calls.forEach(([name, , length, room], i) => {
      const { sizes, zeros } = seen[i];
      assert.ok(sizes[0] >= length + 1 && zeros[0] === length,
        `${name}'s input: ${sizes[0]} bytes, its first zero at ${zeros[0]}, not ${length}`);
      assert.ok(sizes[1] >= room, `${name}'s output: ${sizes[1]} bytes, it needs ${room}`);
    });
    const key = seen[seen.length - 1];
    assert.ok(key.sizes[0] >= expectedKey().length && key.sizes[1] >= expectedKey().length,
      `decrypt's buffers: ${key.sizes}`);
  },
  'version, types and package.json'() {
    const manifest = projectRequire ? projectRequire('corvanelumedra/package.json')
      : JSON.parse(fs.readFileSync(path.join(moduleDir, 'package.json'), 'utf8'));
    assert.strictEqual(cl.version, manifest.version);
    if (options.version) assert.strictEqual(cl.version, options.version);
    // index.d.ts declares exactly what the module exports.
    const declared = [...fs.readFileSync(path.join(moduleDir, manifest.types), 'utf8')
      .matchAll(/^export (?:const|function|class) (\w+)/gm)].map((m) => m[1]);
    assert.deepStrictEqual(declared.sort(), Object.keys(cl).sort());
    if (projectRequire) {
      assert.ok(moduleRequire.resolve('koffi').startsWith(path.resolve(options.project)), 'koffi of the project');
    }
  },
  'load errors name the file'() {
    // A file of the library's name that is no library; a folder without one.
    const folder = fs.mkdtempSync(path.resolve('node-binding-bad-'));
    const name = process.platform === 'win32' ? 'Corvane.dll' : 'libCorvane.so.1';
    const file = path.join(folder, name);
    try {
      fs.writeFileSync(file, Buffer.from('not a library\0'.repeat(8)));
      assert.throws(() => new cl.Library(folder), (error) => error.message.startsWith(`cannot load ${file}: `));
      fs.unlinkSync(file);
      assert.throws(() => new cl.Library(folder), (error) => /^Corvane not found: tried /.test(error.message)
        && error.message.includes(file));
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  },
  'the default search'() {
    if (!options['found-in']) return;
    const folder = options['found-in'] === 'package'
      ? path.join(moduleDir, `${process.platform}-${process.arch}`)
      : options['found-in'];
    loadedFiles.length = 0;
    new cl.Library(); // eslint-disable-line no-new
    const found = loadedFiles.map((file) => path.dirname(fs.realpathSync(file)));
    assert.deepStrictEqual(found, [fs.realpathSync(folder), fs.realpathSync(folder)]);
  },
  'fragments'() {
    for (const name of Object.keys(cl.FRAGMENTS)) assert.strictEqual(cl.fragment(name).toString('latin1'), published[name], name);
  },
  'the hex line on stdout'() {
    // Node hands a child its handles together with the C runtime's flags
    // for them, which say binary, so on Windows too the line ends in LF.
    assert.strictEqual(runChild('print-fragments'), hexLine('\n').repeat(6));
  },
  'decrypt and encrypt'() {
    assert.deepStrictEqual(cl.decrypt(), expectedKey());
    assert.strictEqual(cl.encrypt(), undefined);
    assert.deepStrictEqual(cl.decrypt(), expectedKey());
  },
  'the ES module'() {
    return import(require('url').pathToFileURL(path.join(moduleDir, 'corvanelumedra.mjs')).href).then((esm) => {
      if (options.libraries) esm.load(options.libraries);
      assert.strictEqual(esm.version, cl.version);
      assert.deepStrictEqual(esm.part1('abc'), expectedPart1(Buffer.from('abc')));
      assert.strictEqual(esm.default.part2, cl.part2);
    });
  },
  async 'threads'() {
    assert.deepStrictEqual(await runWorkers('work', 4), [0, 0, 0, 0]);
    // The printing exports from threads too: the lines may interleave group
    // by group, but every group arrives.
    const out = runChild('print-concurrently');
    const tokens = out.match(/[0-9A-F]{2} |\r?\n/g) || [];
    assert.strictEqual(tokens.join(''), out);
    // Counted, not compared as arrays: a diff of thousands of tokens is slow.
    const count = (list) => list.reduce((counts, token) => counts.set(token, (counts.get(token) || 0) + 1), new Map());
    const got = count(tokens);
    const expected = count(Array(6 * 4 * 20).fill(hexLine('\n').match(/[0-9A-F]{2} |\r?\n/g)).flat());
    const differ = [...new Set([...got.keys(), ...expected.keys()])].filter((t) => got.get(t) !== expected.get(t));
    assert.deepStrictEqual(differ.map((t) => [t, got.get(t) || 0, expected.get(t) || 0]), [], '[token, got, expected]');
  },
};

async function main() {
  if (!isMainThread) {
    if (workerData.mode === 'work') parentPort.postMessage(work(workerData.seed));
    else parentPort.postMessage(Array.from({ length: 20 }, () => printing.map((n) => cl.fragment(n))).length);
    return;
  }
  if (options.mode === 'print-fragments') {
    for (const name of Object.keys(cl.FRAGMENTS)) cl.fragment(name);
    return;
  }
  if (options.mode === 'print-concurrently') {
    await runWorkers('print', 4);
    return;
  }
  let passed = 0;
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    try {
      await test();
      passed++;
      say(`ok: ${name}`);
    } catch (error) {
      failed++;
      say(`FAILED: ${name}: ${error && error.stack}`);
    }
  }
  say(`${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}
main().catch((error) => { say(`FAILED: ${error && error.stack}`); process.exitCode = 1; });
