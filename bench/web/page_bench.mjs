// The web page in headless chromium: emulated frames a second and the main
// thread's CPU while a film plays at zoom 3 (the page's default view), also
// with the CPU slowed 4 times (DevTools protocol); the time until the page is
// ready; the size of the wasm and the script, gzipped.
//
//   node bench/web/page_bench.mjs [FILM]   (after make web and make build)
// Without FILM, a 20-second test film is made with ffmpeg and build/kinema-tool.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch } from '../../tests/web/browser.mjs';
import { serve } from '../../tests/web/static_server.mjs';

const webDir = path.resolve(process.env.KINEMA_WEB_DIR || 'build/web');
const tool = process.env.KINEMA_TOOL_BINARY || 'build/kinema-tool';
const kPlaySeconds = 8;

function testFilm(work) {
  const run = (...args) => execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
  run('-f', 'lavfi', '-i', 'testsrc2=size=128x120:rate=15', '-t', '20', '-pix_fmt', 'yuv420p', path.join(work, 'v.mp4'));
  run('-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=20', path.join(work, 'a.wav'));
  const film = path.join(work, 'BENCH.VPK');
  execFileSync(tool, ['encode', path.join(work, 'v.mp4'), '--audio', path.join(work, 'a.wav'), '-o', film, '-y', '-q']);
  return film;
}

async function playAndMeasure(page, session, film, throttle) {
  await session.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  const input = await page.$('#film');
  await input.uploadFile(film);
  await page.waitForFunction(() => / - poster - /.test(document.title), { timeout: 60000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => / - playing - /.test(document.title), { timeout: 60000 });
  await new Promise((resolve) => setTimeout(resolve, 1000));  // past the start
  const metric = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const of = (name) => metrics.find((m) => m.name === name).value;
    return { task: of('TaskDuration'), time: of('Timestamp'),
             frames: await page.evaluate(() => window.kinema.framesShown) };
  };
  const start = await metric();
  await new Promise((resolve) => setTimeout(resolve, kPlaySeconds * 1000));
  const end = await metric();
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.kinema.state === 'ready', { timeout: 60000 });
  await session.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  const seconds = end.time - start.time;
  return { fps: (end.frames - start.frames) / seconds, cpu: (end.task - start.task) / seconds };
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kinema-web-bench-'));
const film = process.argv[2] || testFilm(work);
const server = await serve(webDir);
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const loadStart = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => window.kinema && window.kinema.state === 'ready', { timeout: 60000 });
  const loadMs = Date.now() - loadStart;
  const gz = (name) => zlib.gzipSync(fs.readFileSync(path.join(webDir, name)), { level: 9 }).length;
  const wasm = gz('kinema.wasm'), script = gz('kinema.js') + gz('kinema-page.js') + gz('sound-worklet.js') + gz('sw.js');
  console.log(`film: ${path.basename(film)}, zoom 3 (/M1 /A /X9), ${kPlaySeconds} s of play each`);
  console.log(`load until ready: ${loadMs} ms`);
  console.log(`gzipped: wasm ${(wasm / 1024).toFixed(1)} KB, script ${(script / 1024).toFixed(1)} KB, ` +
              `together ${((wasm + script) / 1024).toFixed(1)} KB`);
  for (const throttle of [1, 4]) {
    const { fps, cpu } = await playAndMeasure(page, session, film, throttle);
    console.log(`CPU x${throttle}: ${fps.toFixed(2)} emulated frames/s, main thread busy ${(cpu * 100).toFixed(1)}%`);
  }
} finally {
  await chromium.close();
  await server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
