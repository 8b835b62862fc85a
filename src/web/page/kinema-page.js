// The page around the player: films from a drop or the file dialog, played
// one after another by the player in WebAssembly (kinema.js, kinema.wasm); a
// disk or CD image stands for the films inside it, listed by their names;
// the canvas, the sound, the keys and the console that its web host asks for
// (src/web/page_calls.h), and the title and overlay over the canvas.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const overlay = $('overlay');
  const consoleView = $('console');
  const stage = $('stage');

  // Modifier bits as the key table takes them (host/key_mapping.h).
  const kShift = 1, kAlt = 2, kGui = 4;
  const kRepeated = 0x100;  // a held key's repeat (web/page_calls.h)
  // The front end's own keys (HostAction in host/key_mapping.h).
  const kToggleFullScreen = 1, kScreenshot = 2, kCycleOverlay = 3, kNextFilm = 4, kPreviousFilm = 5;
  const kOverlayShowMs = 2000;

  const page = {
    state: 'loading',  // loading, ready, playing
    film: '',
    title: 'KINEMA',
    runs: [],          // {film, exitCode} of every run, in order
    recordSound: false,
    soundRecord: [],   // the samples handed to the sound, while recordSound
    soundRate: 0,
    framesShown: 0,    // pictures put on the canvas
    heapBytes: 0,      // the player's WebAssembly memory after the last run
    largestFilm: 2 ** 31 - 1,  // the largest film the page can hold: one ArrayBuffer of the browser
  };
  window.kinema = page;

  let keys = [];
  let leaving = false;
  let currentRun = null;
  let queue = [];
  let played = [];  // the films of this turn already begun, the one playing last
  let decoder = new TextDecoder('shift_jis');
  let overlayMode = 'auto';  // auto, shown, hidden (Alt+O cycles)
  let overlayUntil = 0;
  let statusText = '';
  let nextStep = '';  // how to go on (at the poster), else ''
  let bar = null;     // the time bar's places: frame, frameCount, pointA, pointB, abRepeat
  let filmCount = '';  // " (2/3)" for one of several films

  // The console keeps the last kConsoleChars characters, so that a page
  // playing film after film does not grow with their text.
  const kConsoleChars = 65536;
  function say(text) {
    const shown = consoleView.textContent + text;
    consoleView.textContent = shown.length > kConsoleChars ? shown.slice(shown.length - kConsoleChars) : shown;
    consoleView.scrollTop = consoleView.scrollHeight;
  }

  // ---- sound: WebAudio through an AudioWorklet ----
  const sound = {
    context: null, node: null, ready: false, rate: 0, handed: 0, played: 0, playedBy: 0, pending: [], activated: false,
    open(rate) {
      this.close();
      this.rate = rate;
      this.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      const context = this.context;
      context.audioWorklet.addModule('sound-worklet.js').then(() => {
        if (context !== this.context) return;
        this.node = new AudioWorkletNode(context, 'kinema-sound', { outputChannelCount: [2] });
        this.node.port.onmessage = (event) => {
          this.played = event.data.played;
          this.playedBy = event.data.frame;
        };
        this.node.connect(context.destination);
        for (const chunk of this.pending) this.node.port.postMessage(chunk);
        this.pending = [];
        this.ready = true;
      });
    },
    // Gives the context back whole: a port that still listens would keep it
    // (and what it holds) alive after the film.
    close() {
      if (this.node) {
        this.node.port.onmessage = null;
        this.node.port.close();
        this.node.disconnect();
      }
      if (this.context) this.context.close();
      this.context = null; this.node = null; this.ready = false; this.handed = 0; this.played = 0; this.playedBy = 0;
      this.pending = [];
    },
    take(samples, rate) {
      if (!this.activated) return;  // sound starts with the person's first key or click
      if (!this.context || rate !== this.rate) this.open(rate);
      if (page.recordSound) page.soundRecord.push(samples.slice());
      page.soundRate = rate;
      this.handed += samples.length / 2;
      if (this.ready) this.node.port.postMessage(samples, [samples.buffer]);
      else this.pending.push(samples);
    },
    queued() {
      if (!this.ready || this.context.state !== 'running') return -1;
      return Math.max(0, this.handed - this.played) / this.rate;
    },
    // Seconds of what was handed that the speaker has yet to play: the worklet
    // had played `played` frames by the context's frame `playedBy`, and the
    // output timestamp says which context frame the speaker plays now (else
    // the context's output latency stands for the way out).
    unheard() {
      if (!this.ready || this.context.state !== 'running') return -1;
      const context = this.context;
      let heard = this.played - (context.outputLatency || context.baseLatency || 0) * this.rate;
      const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      if (stamp && stamp.contextTime > 0) {
        const now = stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
        heard = this.played + (now * context.sampleRate - this.playedBy);
      }
      return (this.handed - Math.min(this.handed, Math.max(0, heard))) / this.rate;
    },
  };

  function activate() {
    sound.activated = true;
    if (sound.context && sound.context.state === 'suspended') sound.context.resume();
  }

  // ---- the title and the overlay, over the canvas only ----
  // The overlay as the window draws it: the status, how to go on at the
  // poster (where it is shown all the time), and the time bar with the
  // position, the A mark in yellow and the B mark in blue.
  function showStatus() {
    const atPoster = nextStep !== '';
    const visible = overlayMode === 'shown' || (overlayMode === 'auto' && (atPoster || performance.now() < overlayUntil));
    overlay.hidden = !visible || statusText === '';
    $('overlay-text').textContent = atPoster ? `${statusText}\n${nextStep}` : statusText;
    if (!bar) return;
    const count = Math.max(bar.frameCount, 1);
    const place = (frame) => `${(100 * Math.min(Math.max(frame, 0), count)) / count}%`;
    $('overlay-played').style.width = place(bar.frame + 1);
    const a = $('overlay-a'), b = $('overlay-b');
    a.hidden = !(bar.pointA !== 0 || bar.abRepeat);
    a.style.left = place(bar.pointA);
    b.hidden = bar.pointB === 0;
    b.style.left = place(bar.pointB);
  }
  setInterval(showStatus, 250);

  function layout() {
    // Both modes fill a 4:3 picture on the monitor: whole multiples of
    // 640 x 480 where they fit, else the largest 4:3 area.
    const width = Math.max(320, Math.min(window.innerWidth - 16, 1920));
    const height = Math.max(240, window.innerHeight - 220);
    let scale = Math.min(width / 640, height / 480);
    if (scale >= 1) scale = Math.floor(scale);
    canvas.style.width = `${Math.round(640 * scale)}px`;
    canvas.style.height = `${Math.round(480 * scale)}px`;
  }
  window.addEventListener('resize', layout);
  layout();

  function hostAction(action) {
    if (action === kToggleFullScreen) {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().catch(() => {});
    } else if (action === kScreenshot) {
      canvas.toBlob((blob) => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = `kinema-screenshot-${Date.now()}.png`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      }, 'image/png');
    } else if (action === kNextFilm) {
      if (queue.length > 0) leaving = true;
    } else if (action === kPreviousFilm) {
      if (played.length > 1) {
        queue.unshift(played.pop());
        queue.unshift(played.pop());
        leaving = true;
      }
    } else if (action === kCycleOverlay) {
      overlayMode = overlayMode === 'auto' ? 'shown' : overlayMode === 'shown' ? 'hidden' : 'auto';
      showStatus();
    }
  }

  // ---- what the web host asks of the page ----
  const host = {
    console(bytes) { say(decoder.decode(bytes, { stream: true })); },
    screen(rgba, width, height) {
      page.framesShown += 1;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    },
    sound(samples, rateMilliHz) { sound.take(samples, Math.round(rateMilliHz / 1000)); },
    soundQueued() { return sound.queued(); },
    soundUnheard() { return sound.unheard(); },
    takeKey() { return keys.shift() || null; },
    left() { return leaving; },
    status(text, hint, places, personsChange) {
      statusText = text;
      nextStep = hint;
      bar = places;
      page.title = document.title = `KINEMA - ${page.film}${filmCount} - ${text}`;
      if (personsChange) overlayUntil = performance.now() + kOverlayShowMs;
      showStatus();
    },
    // Why the player did not play the film, where its picture would be.
    refused(why) {
      showMessage(why, true);
      say(`kinema: ${why}\n`);
    },
    hostAction,
  };

  // A message on the stage in the place of the picture (the canvas cleared).
  function showMessage(text, refused) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    const shown = $('hint');
    shown.textContent = text;
    shown.classList.toggle('refused', refused);
    shown.hidden = false;
  }

  // ---- keys, pointer and touch ----
  function formHasFocus(event) {
    return event.target instanceof HTMLElement && event.target.closest('form') !== null;
  }
  document.addEventListener('keydown', (event) => {
    activate();
    if (page.state !== 'playing' || formHasFocus(event)) return;
    event.preventDefault();
    const modifiers = (event.shiftKey ? kShift : 0) | (event.altKey ? kAlt : 0) | (event.metaKey ? kGui : 0) |
                      (event.repeat ? kRepeated : 0);
    keys.push({ code: event.code, modifiers });
  });
  for (const button of document.querySelectorAll('#touch button')) {
    button.addEventListener('click', () => {
      activate();
      if (page.state === 'playing') keys.push({ code: button.dataset.key, modifiers: 0 });
      stage.focus();
    });
  }
  document.addEventListener('pointerdown', activate);
  stage.addEventListener('pointermove', () => { overlayUntil = performance.now() + kOverlayShowMs; });

  // ---- films ----
  function commandLine(name) {
    const words = [`/M${$('mode').value}`, `/X${$('zoom').value}`];
    if ($('aspect').checked) words.push('/A');
    const number = (id) => Math.max(0, Math.floor(Number($(id).value) || 0));
    if (number('start') > 0) words.push(`/F${number('start')}`);
    if ($('volume').value !== '' && number('volume') !== 15) words.push(`/V${Math.min(15, number('volume'))}`);
    if ($('repeat').checked) words.push('/R');
    if (number('pointA') > 0) words.push(`/SA${number('pointA')}`);
    if (number('pointB') > 0) words.push(`/SB${number('pointB')}`);
    if ($('silent').checked) words.push('/P0');
    // A name that starts as an option does is given as a path.
    words.push(name.startsWith('-') || name.startsWith('/') ? `./${name}` : name);
    return words.join('\n');
  }

  // No more of the settings file is read than a settings file holds (64 KB)
  // and one byte more, which tells the player that it is larger: it says so
  // and keeps its defaults (dos/app/settings.h).
  const kSettingsFileBytes = 65536;
  async function settingsFile(FS) {
    const file = $('settings').files[0];
    if (!file) return '';
    FS.writeFile('/settings/KINEMA.INI', new Uint8Array(await file.slice(0, kSettingsFileBytes + 1).arrayBuffer()));
    return '/settings/KINEMA.INI';
  }

  // The film's bytes, read through slices of the file into one array of its
  // size: the browser never holds the file whole beside them. Each slice is
  // read straight into its place (a byte stream's own reader), where the
  // browser has one; else through a buffer of its own.
  const kSliceBytes = 4 * 1024 * 1024;
  async function readSliceInto(slice, buffer, at) {
    let reader = null;
    try {
      reader = slice.stream().getReader({ mode: 'byob' });
    } catch {
      new Uint8Array(buffer, at, slice.size).set(new Uint8Array(await slice.arrayBuffer()));
      return buffer;
    }
    for (let got = 0; got < slice.size;) {
      const { value, done } = await reader.read(new Uint8Array(buffer, at + got, slice.size - got));
      if (done) throw new Error('the file changed while it was read');
      buffer = value.buffer;  // the read hands the same memory back
      got += value.length;
    }
    reader.releaseLock();
    return buffer;
  }
  async function readFilm(file) {
    let buffer = new ArrayBuffer(file.size);
    for (let at = 0; at < file.size; at += kSliceBytes) {
      const slice = file.slice(at, Math.min(file.size, at + kSliceBytes));
      if (slice.size !== Math.min(file.size, at + kSliceBytes) - at) throw new Error('the file changed while it was read');
      buffer = await readSliceInto(slice, buffer, at);
    }
    return new Uint8Array(buffer);
  }

  // ---- disk and CD images: a folder of films ----
  const kImageName = /\.(hdi|nhd|fdi|d88|d98|88d|hdm|iso|cue|img|fdd|xdf|dup|hdd|bin)$/i;
  const inside = $('inside');
  let image = null;  // {name, films}: the image whose films the list shows, kept in the file system

  function forgetImage(FS) {
    if (!image) return;
    try { FS.unlink(`/films/${image.name}`); } catch (error) { /* already gone */ }
    image = null;
    page.imageFilms = [];
    inside.replaceChildren();
    $('inside-label').hidden = true;
  }

  // Reads an image into the file system and lists its films: they take the
  // image's place in the queue, the first played first. False when the file
  // is no image (a film with a raw disk's name).
  function openImage(Module, name, bytes) {
    const { FS } = Module;
    forgetImage(FS);
    FS.writeFile(`/films/${name}`, bytes, { canOwn: true });  // kept, not copied (see playOne)
    const listing = Module.ccall('kinema_image_films', 'string', ['string'], [`/films/${name}`]);
    if (listing === '?') {
      FS.unlink(`/films/${name}`);
      return false;
    }
    if (listing.startsWith('!')) {
      say(`kinema: ${listing.slice(1)}\n`);
      FS.unlink(`/films/${name}`);
      page.runs.push({ film: name, exitCode: 255 });
      return true;
    }
    const films = listing.split('\n').filter((line) => line.length > 0);
    if (films.length === 0) {
      say(`kinema: ${name} holds no film\n`);
      FS.unlink(`/films/${name}`);
      page.runs.push({ film: name, exitCode: 255 });
      return true;
    }
    image = { name, films };
    page.imageFilms = films;
    for (const film of films) inside.append(new Option(film, film));
    $('inside-label').hidden = false;
    queue.unshift(...films.map((film) => ({ image: name, inner: film })));
    return true;
  }

  // A film inside the image: the player is given its path through the image.
  async function playInside(Module, item) {
    if (!image || image.name !== item.image) return;
    inside.value = item.inner;
    page.film = `${item.image}/${item.inner}`;
    decoder = new TextDecoder('shift_jis');
    await runFilm(Module, `${item.image}/${item.inner}`, item.inner.split('/').pop());
  }

  // A film of the turn begins, `shown` in the title: which of how many, as
  // the window's title says it, and nothing of the film before on the canvas.
  function startFilm(shown) {
    const count = played.length + queue.length;
    filmCount = count > 1 ? ` (${played.length}/${count})` : '';
    page.title = document.title = `KINEMA - ${shown}${filmCount}`;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    statusText = '';
    nextStep = '';
    bar = null;
    showStatus();
  }

  async function playOne(Module, file) {
    const { FS } = Module;
    if (!(file instanceof Blob)) {
      await playInside(Module, file);
      return;
    }
    const name = file.name.replace(/\//g, '_');
    page.film = name;
    startFilm(name);
    decoder = new TextDecoder('shift_jis');
    if (file.size > page.largestFilm) {
      const why = `KINEMA cannot play ${name}: it is too large for this browser (${file.size} bytes; at most ${page.largestFilm})`;
      showMessage(why, true);
      say(`kinema: ${name} is too large for this browser (${file.size} bytes; at most ${page.largestFilm})\n`);
      page.title = document.title = `KINEMA - ${name}${filmCount} - refused`;
      page.runs.push({ film: name, exitCode: null, refused: 'too large' });
      return;
    }
    let bytes;
    try {
      bytes = await readFilm(file);
    } catch (error) {
      showMessage(`KINEMA cannot play ${name}: it cannot be read into this browser's memory (${error.message})`, true);
      say(`kinema: ${name} cannot be read into this browser's memory (${error.message})\n`);
      page.title = document.title = `KINEMA - ${name}${filmCount} - refused`;
      page.runs.push({ film: name, exitCode: null, refused: 'unreadable' });
      return;
    }
    if (kImageName.test(name) && openImage(Module, name, bytes)) return;
    forgetImage(FS);
    // The file system takes the bytes as they are, without a copy of its own;
    // they go with the film's file when it is removed after the run.
    FS.writeFile(`/films/${name}`, bytes, { canOwn: true });
    bytes = null;
    await runFilm(Module, name, name);
    FS.unlink(`/films/${name}`);
  }

  // One run of the player on the film at `path` (in /films), `shown` in the title.
  async function runFilm(Module, path, shown) {
    const { FS } = Module;
    const settings = await settingsFile(FS);
    leaving = false;
    keys = [];
    startFilm(shown);
    page.state = 'playing';
    $('hint').hidden = true;
    stage.focus();
    const exitCode = await Module.ccall('kinema_run', 'number', ['string', 'string'], [commandLine(path), settings],
                                        { async: true });
    say(decoder.decode());
    sound.close();
    // The run is over: the title no longer says what it was doing.
    statusText = '';
    nextStep = '';
    showStatus();
    page.title = document.title = `KINEMA - ${shown}${filmCount} - ${exitCode === 0 ? 'ended' : 'refused'}`;
    page.heapBytes = Module.HEAP8.length;
    page.runs.push({ film: path, exitCode });
    page.state = 'ready';
  }

  let modulePromise = null;
  function loadPlayer() {
    modulePromise ??= createKinema({
      host,
      print: (text) => say(`${text}\n`),
      printErr: (text) => say(`${text}\n`),
    }).then((Module) => {
      Module.FS.mkdir('/films');
      Module.FS.mkdir('/settings');
      Module.FS.chdir('/films');
      return Module;
    });
    return modulePromise;
  }

  // Several films play one after another; new films end the one playing.
  async function play(files) {
    queue = [...files];
    played = [];
    if (currentRun) {
      leaving = true;
      return;  // the running queue takes up the new films
    }
    const Module = await loadPlayer();
    currentRun = (async () => {
      while (queue.length > 0) {
        const file = queue.shift();
        played.push(file);
        await playOne(Module, file);
      }
    })();
    await currentRun;
    currentRun = null;
  }
  page.play = play;

  // The film chosen in the image's list plays, and the ones after it follow.
  inside.addEventListener('change', () => {
    if (!image) return;
    const at = image.films.indexOf(inside.value);
    if (at >= 0) play(image.films.slice(at).map((film) => ({ image: image.name, inner: film })));
    inside.blur();
  });

  $('film').addEventListener('change', (event) => {
    if (event.target.files.length > 0) play(event.target.files);
    event.target.value = '';  // the same film can be chosen again
    event.target.blur();
  });
  for (const target of [document.body]) {
    target.addEventListener('dragover', (event) => { event.preventDefault(); stage.classList.add('dragging'); });
    target.addEventListener('dragleave', () => stage.classList.remove('dragging'));
    target.addEventListener('drop', (event) => {
      event.preventDefault();
      stage.classList.remove('dragging');
      activate();
      if (event.dataTransfer.files.length > 0) play(event.dataTransfer.files);
    });
  }
  // Leaving the page ends the player through its quit path.
  window.addEventListener('pagehide', () => { leaving = true; queue = []; });

  // Films handed over by the operating system (the manifest's file handlers).
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer(async (params) => {
      const files = await Promise.all(params.files.map((handle) => handle.getFile()));
      if (files.length > 0) play(files);
    });
  }
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});

  loadPlayer().then(() => { page.state = 'ready'; }, (error) => say(`kinema: the player cannot start: ${error}\n`));
})();
