// The web page's memory in Debian's chromium, headless: one page playing 50
// films with sound in turn (each started, played a moment and ended with ESC)
// keeps its renderer's memory flat, each film's memory given back when the
// next one starts; and a film is read through the file's slices, never copied
// whole.
//
// Needs build/web (make web) and the native build's kinema-tool
// (KINEMA_WEB_DIR, KINEMA_TOOL_BINARY).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch } from './browser.mjs';
import { serve } from './static_server.mjs';

const webDir = path.resolve(process.env.KINEMA_WEB_DIR || 'build/web');
const tool = process.env.KINEMA_TOOL_BINARY || 'build/kinema-tool';
const kFilms = 50;
const kWarmUp = 10;  // films played before the first measure: the heaps have grown to their working size
const kFlatBytes = 20 * 1024 * 1024;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kinema-web-memory-'));
let server, chromium, page, cdp;

function ffmpeg(...args) { execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]); }

// The resident memory of the browser's renderer processes, in bytes, after a
// full garbage collection.
async function rendererBytes() {
  await cdp.send('HeapProfiler.collectGarbage');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await cdp.send('HeapProfiler.collectGarbage');
  const browserPid = chromium.browser.process().pid;
  const parents = new Map();
  const renderers = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const status = fs.readFileSync(`/proc/${name}/status`, 'utf8');
      parents.set(Number(name), Number(status.match(/^PPid:\s+(\d+)/m)[1]));
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8');
      if (cmdline.includes('--type=renderer')) {
        renderers.push({ pid: Number(name), rss: Number(status.match(/^VmRSS:\s+(\d+)/m)[1]) * 1024 });
      }
    } catch {
      // a process that ended meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 10; p = parents.get(p) ?? 0, ++hops) if (p === browserPid) return true;
    return false;
  };
  return renderers.filter((r) => descends(r.pid)).reduce((sum, r) => sum + r.rss, 0);
}

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, 'index.html')), `${webDir} holds no page: make web builds it`);
  // A film of one second with ADPCM sound.
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=128x120:rate=15', '-t', '1', '-pix_fmt', 'yuv420p', path.join(work, 'v.mp4'));
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=1', path.join(work, 'a.wav'));
  execFileSync(tool, ['encode', path.join(work, 'v.mp4'), '--audio', path.join(work, 'a.wav'), '--sound', 'adpcm',
                      '-o', path.join(work, 'FILM.VPK'), '-y', '-q']);
  server = await serve(webDir);
  chromium = await launch();
  page = await chromium.browser.newPage();
  cdp = await page.target().createCDPSession();
  await page.goto(server.url);
  await page.waitForFunction(() => window.kinema && window.kinema.state === 'ready', { timeout: 30000 });
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) await server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test(`${kFilms} films played in turn keep the renderer's memory flat, each read through slices`, async () => {
  const bytes = fs.readFileSync(path.join(work, 'FILM.VPK')).toString('base64');
  // The films as the file dialog gives them; every read of one is seen.
  await page.evaluate((data, count) => {
    const film = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    window.films = [];
    window.wholeReads = 0;
    window.sliceReads = 0;
    for (let i = 0; i < count; ++i) {
      const file = new File([film], `F${String(i).padStart(2, '0')}.VPK`);
      const whole = file.arrayBuffer.bind(file);
      file.arrayBuffer = () => { ++window.wholeReads; return whole(); };
      const slice = file.slice.bind(file);
      file.slice = (...args) => { ++window.sliceReads; return slice(...args); };
      window.films.push(file);
    }
  }, bytes, kFilms);
  let warm = 0, warmListeners = 0, warmHeap = 0;
  for (let i = 0; i < kFilms; ++i) {
    await page.evaluate((n) => { window.kinema.play([window.films[n]]); }, i);
    await page.waitForFunction((name) => window.kinema.state === 'playing' && window.kinema.film === name &&
                                         / - poster - /.test(document.title),
                               { timeout: 20000 }, `F${String(i).padStart(2, '0')}.VPK`);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => / - playing - /.test(document.title), { timeout: 20000 });
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => window.kinema.runs.length >= n && window.kinema.state === 'ready',
                               { timeout: 20000 }, i + 1);
    if (i + 1 === kWarmUp) {
      warm = await rendererBytes();
      warmListeners = (await page.metrics()).JSEventListeners;
      warmHeap = await page.evaluate(() => window.kinema.heapBytes);
    }
  }
  const last = await rendererBytes();
  // A film's sound keeps nothing listening once it is over (a port that
  // listens keeps its AudioContext alive).
  const listeners = (await page.metrics()).JSEventListeners;
  assert.ok(listeners <= warmListeners + 5, `event listeners grew from ${warmListeners} to ${listeners}`);
  // The player's WebAssembly memory, which never shrinks, grew no further.
  assert.equal(await page.evaluate(() => window.kinema.heapBytes), warmHeap);
  const runs = await page.evaluate(() => window.kinema.runs);
  assert.equal(runs.length, kFilms);
  assert.ok(runs.every((run) => run.exitCode === 0), 'every film ended through the quit path');
  const mb = (b) => (b / 1048576).toFixed(1);
  console.log(`renderer after ${kWarmUp} films: ${mb(warm)} MB, after ${kFilms}: ${mb(last)} MB`);
  assert.ok(last - warm < kFlatBytes, `the renderer grew from ${mb(warm)} MB to ${mb(last)} MB`);
  const reads = await page.evaluate(() => ({ whole: window.wholeReads, slices: window.sliceReads }));
  assert.equal(reads.whole, 0, 'no film was read whole');
  assert.ok(reads.slices >= kFilms, `each film was read through its slices (${reads.slices} slices)`);
});

test('a settings file of 300 MB or 4 GiB is read no further than 64 KB: said, passed over, in a few MB', async () => {
  for (const [name, size] of [['big.ini', 300_000_000], ['huge.ini', 4 * 1024 ** 3]]) {
    const settings = path.join(work, name);
    fs.writeFileSync(settings, '');
    fs.truncateSync(settings, size);  // sparse: NULs
    const runs = await page.evaluate(() => window.kinema.runs.length);
    const before = await rendererBytes();
    await (await page.$('#settings')).uploadFile(settings);
    await (await page.$('#film')).uploadFile(path.join(work, 'FILM.VPK'));
    await page.waitForFunction(() => window.kinema.state === 'playing' && / - poster - /.test(document.title),
                               { timeout: 20000 });
    const during = await rendererBytes();
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => window.kinema.runs.length > n && window.kinema.state === 'ready',
                               { timeout: 20000 }, runs);
    assert.match(await page.evaluate(() => document.getElementById('console').textContent),
                 /KINEMA\.INI is larger than a settings file can be \(64 KB\); its settings are ignored/);
    const mb = (b) => (b / 1048576).toFixed(1);
    assert.ok(during - before < 8 * 1048576, `${name}: the renderer grew from ${mb(before)} MB to ${mb(during)} MB`);
    await page.evaluate(() => { document.getElementById('settings').value = ''; });
  }
});
