// The web page in Debian's chromium and firefox-esr, headless: a film dropped
// on the page and one chosen in the file dialog show what the native player
// shows with the same options, pixel for pixel, and hand WebAudio the samples
// of its WAV; the keys work, each press counted; the overlay and the title
// say what the window's do; a film the player refuses is said in English in
// the place of the picture and leaves the page ready for the next one; and
// the page plays offline once loaded. Every test runs in each browser.
//
// Needs build/web (make web; without it the test is skipped, saying so) and
// the native build's kinema and kinema-tool (KINEMA_WEB_DIR, KINEMA_BINARY,
// KINEMA_TOOL_BINARY).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launch, missing } from './browser.mjs';
import { readPng, readWav } from './native_files.mjs';
import { serve } from './static_server.mjs';

const webDir = path.resolve(process.env.KINEMA_WEB_DIR || 'build/web');
const kinema = process.env.KINEMA_BINARY || 'build/kinema';
const tool = process.env.KINEMA_TOOL_BINARY || 'build/kinema-tool';
const options = ['/M1', '/A', '/X9'];  // the page's default view

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kinema-web-test-'));
const film = path.join(work, 'FILM.VPK');
const damaged = path.join(work, 'DAMAGED.VPK');
const unknown = path.join(work, 'NOTES.TXT');
const noext = path.join(work, 'noext');
const built = fs.existsSync(path.join(webDir, 'index.html'));
let server, browser, page;

function ffmpeg(...args) { execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]); }

// The native player headless with the fast clock: its captures, WAV and console text.
function nativeRun(name, file, keys) {
  const captures = path.join(work, name);
  fs.mkdirSync(captures);
  const wav = path.join(work, `${name}.wav`);
  const env = { ...process.env, KINEMA_VIDEO: 'none', KINEMA_CLOCK: 'fast', KINEMA_CAPTURE: captures,
                KINEMA_AUDIO: `wav:${wav}`, KINEMA_CONSOLE: 'utf8', KINEMA_KEYS: keys || '' };
  let stdout;
  try {
    stdout = execFileSync(kinema, [...options, file], { env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch (error) {
    stdout = error.stdout.toString();
  }
  const pictures = fs.readdirSync(captures).sort().map((png) => readPng(path.join(captures, png)));
  return { pictures, wav: fs.existsSync(wav) ? readWav(wav) : null, stdout };
}

// The canvas's backing store as RGB.
async function canvasPicture() {
  const { width, height, rgba } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 4) text += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
    return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
  });
  return { width, height, rgb: new Uint8Array(Buffer.from(rgba, 'base64')) };
}

function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.rgb), Buffer.from(b.rgb)) === 0;
}

// Waits until the canvas shows `picture` (the poster once the film is read).
async function waitForPicture(picture, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const shown = await canvasPicture();
    if (samePicture(shown, picture)) return;
    if (Date.now() > deadline) assert.fail(`the canvas never showed ${what} (it is ${shown.width} x ${shown.height})`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const title = () => page.evaluate(() => document.title);
const waitForTitle = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.title),
                                                       { timeout: 20000 }, pattern.source);
const waitForRuns = (count) => page.waitForFunction((n) => window.kinema.runs.length >= n && window.kinema.state === 'ready',
                                                    { timeout: 30000 }, count);
// Runs that have ended while the page goes straight on to the next film: it is
// 'ready' between the two only for a moment, which a poll may not see.
const waitForRunsEnded = (count) => page.waitForFunction((n) => window.kinema.runs.length >= n,
                                                         { timeout: 30000 }, count);

async function dropFiles(files) {
  const payload = files.map((file) => ({ name: path.basename(file), bytes: fs.readFileSync(file).toString('base64') }));
  await page.evaluate((items) => {
    const transfer = new DataTransfer();
    for (const item of items) {
      const bytes = Uint8Array.from(atob(item.bytes), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], item.name));
    }
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                           cancelable: true }));
  }, payload);
}

async function openPage() {
  await page.goto(server.url);
  await page.waitForFunction(() => window.kinema && window.kinema.state === 'ready', { timeout: 30000 });
}

let poster, played, damagedRun, unknownRun;

// The films and what the native player makes of them, once for every browser.
before(async () => {
  if (!built) return;
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=128x120:rate=15', '-t', '4', '-pix_fmt', 'yuv420p', path.join(work, 'v.mp4'));
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=4', path.join(work, 'a.wav'));
  execFileSync(tool, ['encode', path.join(work, 'v.mp4'), '--audio', path.join(work, 'a.wav'), '--sound', 'adpcm',
                      '-o', film, '-y', '-q']);
  fs.writeFileSync(damaged, fs.readFileSync(film).subarray(0, 100));
  fs.writeFileSync(unknown, 'these are notes, not a film\n');
  fs.copyFileSync(film, noext);
  poster = nativeRun('poster', film, '1s:ESC').pictures[0];
  played = nativeRun('played', film, '1s:SPACE');
  damagedRun = nativeRun('damaged', damaged);
  unknownRun = nativeRun('unknown', unknown);
  server = await serve(webDir);
});

after(async () => {
  if (server) await server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

if (!built) test('the web page', { skip: `the page has not been built in ${webDir} (make web builds it)` }, () => {});

for (const name of built ? ['chromium', 'firefox'] : []) describe(name, { skip: missing(name) || false }, () => {
before(async () => {
  browser = await launch(name);
  page = await browser.browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await openPage();
});

after(async () => {
  if (browser) await browser.close();
  browser = null;
});

test('a dropped film shows the native poster, plays, pauses on the native frame and hands over the native sound',
     async () => {
  assert.ok(poster && poster.width === 640 && poster.height === 480, 'the native poster is 640 x 480');
  await page.evaluate(() => { window.kinema.recordSound = true; });
  await dropFiles([film]);
  await waitForPicture(poster, 'the native poster');
  await waitForTitle(/ - poster - /);
  // At the poster the overlay says how to go on, without a change.
  await page.waitForFunction(() => !document.getElementById('overlay').hidden &&
                                   document.getElementById('overlay').textContent.includes('Return or Space plays, Esc quits'),
                             { timeout: 20000 });
  // Alt+O keeps the overlay shown: over the canvas, never in it.
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyO');
  await page.keyboard.up('Alt');
  await page.waitForFunction(() => !document.getElementById('overlay').hidden, { timeout: 20000 });
  assert.match(await page.evaluate(() => document.getElementById('overlay').textContent), / - poster - zoom 3x/);

  await page.keyboard.press('Space');
  await waitForTitle(/ - playing - /);
  const early = await title();
  await waitForTitle(/ - 00:02\//);
  await page.keyboard.press('Space');
  await waitForTitle(/ - paused - /);
  const pausedTitle = await title();
  assert.notEqual(pausedTitle.match(/\d\d:\d\d\//)[0], early.match(/\d\d:\d\d\//)[0], 'the title follows the time');
  const frame = Number(pausedTitle.match(/ - (\d+)\/\d+ - /)[1]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  const paused = await canvasPicture();
  // The native run captured every frame it drew in turn, from frame 0 (the
  // poster's picture) on.
  assert.ok(frame > 0 && !samePicture(paused, poster), `the film moved on from the poster (frame ${frame})`);
  assert.ok(samePicture(paused, played.pictures[frame]), `the paused frame equals the native capture of frame ${frame}`);
  assert.equal(await page.evaluate(() => document.getElementById('overlay').hidden), false, 'the overlay was shown');
  // Its time bar shows the place: the part played as wide as the frames shown.
  const playedPart = await page.evaluate(() => parseFloat(document.getElementById('overlay-played').style.width));
  assert.ok(playedPart > 0 && playedPart < 100, `the time bar shows the place (${playedPart}%)`);
  assert.ok(!(await page.evaluate(() => document.getElementById('overlay').textContent)).includes('Esc quits'),
            'how to go on is said at the poster only');

  const sound = await page.evaluate(() => ({
    rate: window.kinema.soundRate,
    samples: Array.from(window.kinema.soundRecord.flatMap((chunk) => Array.from(chunk))),
  }));
  assert.equal(sound.rate, played.wav.rate, 'the sound plays at the native rate');
  assert.ok(sound.samples.length >= sound.rate * 2, `a second of sound was handed over (${sound.samples.length / 2} frames)`);
  const compared = Math.min(sound.samples.length, sound.rate * 2 * 3);
  assert.deepEqual(sound.samples.slice(0, compared), Array.from(played.wav.samples.subarray(0, compared)),
                   'the sound handed to WebAudio is the native WAV');
});

test('zoom, volume and ESC work from the keyboard', async () => {
  assert.match(await title(), / - zoom 3x - volume 15/);
  await page.keyboard.press('Space');
  await waitForTitle(/ - playing - /);
  await page.keyboard.press('ArrowDown');
  await waitForTitle(/ - zoom 2x - /);
  await page.keyboard.press('PageDown');
  await waitForTitle(/ - volume 14/);
  // Presses quicker than the player reads them are each counted.
  for (let i = 0; i < 3; ++i) await page.keyboard.press('PageDown');
  await waitForTitle(/ - volume 11/);
  // The A and B points are marked on the overlay's time bar, as in the window.
  const marked = (id) => page.waitForFunction((mark) => !document.getElementById(mark).hidden, { timeout: 20000 }, id);
  await page.keyboard.press('Digit0');
  await marked('overlay-a');
  await page.keyboard.press('Minus');
  await marked('overlay-b');
  await page.keyboard.press('Escape');
  await waitForRuns(1);
  assert.deepEqual(await page.evaluate(() => window.kinema.runs[0]), { film: 'FILM.VPK', exitCode: 0 });
  // After the film the title no longer says it plays.
  assert.match(await title(), /^KINEMA - FILM\.VPK - ended$/);
});

test('films from the file dialog play in turn; a damaged film and one of an unknown kind show the player\'s message',
     async () => {
  const input = await page.$('#film');
  await input.uploadFile(damaged, unknown, film);
  await waitForPicture(poster, 'the poster of the film after the refused ones');
  const runs = await page.evaluate(() => window.kinema.runs.slice(1));
  assert.deepEqual(runs, [{ film: 'DAMAGED.VPK', exitCode: 255 }, { film: 'NOTES.TXT', exitCode: 255 }]);
  const shown = await page.evaluate(() => document.getElementById('console').textContent);
  for (const native of [damagedRun, unknownRun]) {
    const message = native.stdout.trim().split('\n').pop();
    assert.ok(message.length > 0 && shown.includes(message), `the page shows the player's message "${message}"`);
  }
  assert.ok(shown.includes('KINEMA cannot play NOTES.TXT: not a film'), 'and says why in English');
  await page.click('#touch button[data-key="Space"]');  // the touch buttons are the keys
  await waitForTitle(/ - playing - /);
  await page.click('#touch button[data-key="Escape"]');
  await waitForRuns(4);
});

test('a film larger than the browser can hold is refused with a message; another film chosen ends the one playing', async () => {
  await page.evaluate((size) => { window.kinema.largestFilm = size - 1; }, fs.statSync(film).size);
  await dropFiles([film]);
  await waitForRuns(5);
  assert.equal(await page.evaluate(() => window.kinema.runs[4].refused), 'too large');
  assert.match(await page.evaluate(() => document.getElementById('console').textContent),
               /FILM\.VPK is too large for this browser/);
  await page.evaluate(() => { window.kinema.largestFilm = 2 ** 31 - 1; });
  await dropFiles([film]);
  await waitForPicture(poster, 'the poster after the refused film');
  // Another film chosen ends the one playing through the player's quit path.
  await page.keyboard.press('Space');
  await waitForTitle(/ - playing - /);
  await dropFiles([film]);
  await waitForRunsEnded(6);
  assert.deepEqual(await page.evaluate(() => window.kinema.runs[5]), { film: 'FILM.VPK', exitCode: 0 });
  await waitForPicture(poster, 'the poster of the film chosen instead');
  await page.keyboard.press('Escape');
  await waitForRuns(7);
});

test('Alt+Right and Alt+Left go to the next and the previous of the films dropped together', async () => {
  const second = path.join(work, 'SECOND.VPK');
  fs.copyFileSync(film, second);
  const before = await page.evaluate(() => window.kinema.runs.length);
  const altPress = async (key) => {
    await page.keyboard.down('Alt');
    await page.keyboard.press(key);
    await page.keyboard.up('Alt');
  };
  const playing = (name) => page.waitForFunction((n) => window.kinema.state === 'playing' && window.kinema.film === n,
                                                 { timeout: 20000 }, name);
  await dropFiles([film, second]);
  await playing('FILM.VPK');
  await waitForPicture(poster, 'the first film\'s poster');
  await waitForTitle(/^KINEMA - FILM\.VPK \(1\/2\) - /);  // which of how many, as the window's title says
  await altPress('ArrowRight');
  await playing('SECOND.VPK');
  await waitForTitle(/^KINEMA - SECOND\.VPK \(2\/2\) - /);
  await waitForPicture(poster, 'the second film\'s poster');
  await altPress('ArrowLeft');
  await playing('FILM.VPK');
  await waitForPicture(poster, 'the first film\'s poster again');
  await page.keyboard.press('Escape');
  await playing('SECOND.VPK');
  await page.keyboard.press('Escape');
  await waitForRuns(before + 4);
  const runs = await page.evaluate((n) => window.kinema.runs.slice(n), before);
  assert.deepEqual(runs.map((run) => run.film), ['FILM.VPK', 'SECOND.VPK', 'FILM.VPK', 'SECOND.VPK']);
  assert.ok(runs.every((run) => run.exitCode === 0), 'each run ended through the quit path');
});

test('a settings file chosen on the page moves the pause to another key', async () => {
  const settings = path.join(work, 'KINEMA.INI');
  // 一時停止 (pause) in Shift-JIS, moved to DEL (scan code 0x39)
  fs.writeFileSync(settings, Buffer.concat([Buffer.from('88ea8e9e92e28e7e', 'hex'), Buffer.from('=57\r\n')]));
  await (await page.$('#settings')).uploadFile(settings);
  await dropFiles([film]);
  await waitForPicture(poster, 'the poster with the settings file');
  await page.keyboard.press('Space');
  await waitForTitle(/ - playing - /);
  await page.keyboard.press('Delete');
  await waitForTitle(/ - paused - /);
  await page.keyboard.press('Escape');
  await waitForRuns(12);
  await page.evaluate(() => { document.getElementById('settings').value = ''; });
});

test('a film refused after another leaves nothing of its picture and is said in English, with the hint', async () => {
  const before = await page.evaluate(() => window.kinema.runs.length);
  const black = async () => (await canvasPicture()).rgb.every((value) => value === 0);
  assert.ok(!(await black()), 'the film before left its picture');
  const said = () => page.evaluate(() => ({ hidden: document.getElementById('hint').hidden,
                                            text: document.getElementById('hint').textContent }));
  await dropFiles([unknown]);
  await waitForRuns(before + 1);
  assert.ok(await black(), 'the canvas no longer shows the film before');
  let why = await said();
  assert.equal(why.hidden, false);
  assert.match(why.text, /^KINEMA cannot play NOTES\.TXT: not a film: it starts with none of the SiV, SjV and VPK001 headers/);
  assert.match(await title(), /^KINEMA - NOTES\.TXT - refused$/);
  // A film under a name that does not tell its kind: the window's hint.
  await dropFiles([noext]);
  await waitForRuns(before + 2);
  why = await said();
  assert.match(why.text, /^KINEMA cannot play noext: the player takes a film's kind from its name's extension/);
  assert.ok(why.text.includes('this file holds a VPK film, which it opens named .VPK'), why.text);
});

test('a dropped disk image lists its films by name and plays the first; the one chosen in the list plays next',
     async () => {
  // A PC-98 2HD floppy (1,232 sectors of 1,024 bytes) made by mkfs.fat and mtools.
  const disk = path.join(work, 'GAME.HDM');
  fs.rmSync(disk, { force: true });  // made again for each browser
  execFileSync('mkfs.fat', ['-C', '-a', '-F', '12', '-S', '1024', '-s', '1', '-R', '1', '-f', '2', '-r', '192',
                            '-M', '0xFE', disk, '1232'], { stdio: 'ignore' });
  execFileSync('mmd', ['-i', disk, '::/MOVIE', '::/ZZ']);
  execFileSync('mcopy', ['-i', disk, film, '::/MOVIE/FILM.VPK']);
  execFileSync('mcopy', ['-i', disk, damaged, '::/ZZ/DAMAGED.VPK']);
  const before = await page.evaluate(() => window.kinema.runs.length);
  await dropFiles([disk]);
  await waitForPicture(poster, 'the poster of the first film inside the image');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#inside option')].map((o) => o.text)),
                   ['MOVIE/FILM.VPK', 'ZZ/DAMAGED.VPK']);
  assert.equal(await page.evaluate(() => document.getElementById('inside').value), 'MOVIE/FILM.VPK');
  await page.select('#inside', 'ZZ/DAMAGED.VPK');
  await waitForRuns(before + 2);
  const runs = await page.evaluate((n) => window.kinema.runs.slice(n), before);
  assert.deepEqual(runs.map((run) => run.film), ['GAME.HDM/MOVIE/FILM.VPK', 'GAME.HDM/ZZ/DAMAGED.VPK']);
  assert.equal(runs[1].exitCode, 255);
  const message = damagedRun.stdout.trim().split('\n').pop();
  const shown = await page.evaluate(() => document.getElementById('console').textContent);
  assert.ok(shown.includes(message), `the page shows the player's message "${message}" for the film inside`);
});

test('once loaded, the page plays a film offline after a reload', async () => {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null || navigator.serviceWorker.ready,
                             { timeout: 20000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
  await page.setOfflineMode(true);
  await openPage();
  await dropFiles([film]);
  await waitForPicture(poster, 'the poster, offline');
  await page.keyboard.press('Escape');
  await waitForRuns(1);
  await page.setOfflineMode(false);
});
});
