// a2web-page.js - the page around the machine: the canvas, the keyboard,
// Web Audio, the drives' files and downloads, save states kept in the
// browser's IndexedDB, paced by animation frames.
// The machine side is a2web.cpp; this file only moves events, bytes and
// pixels, and asks the user before anything unsaved is dropped.
'use strict';

(function () {
  const CPU_HZ = 1020500;
  const W = 560, H = 384;
  const ROMS = ['APPLE2E.ROM', 'DISK2.ROM', 'HDDRVR.ROM', 'SERIAL.ROM', 'SERIALX.ROM', 'CLOCK.ROM'];
  const UNIT_NAMES = ['drive 1', 'drive 2', 'hard disk 1'];
  const PAGE_UNITS = 3;
  const FASTEST_MS = 12;      // of each frame at the fastest speed
  const MAX_FRAME_MS = 100;   // a stalled tab does not catch up in a burst
  const STATE_SLOTS = 8;      // a2e's F10 goes round eight
  const STATE_FILE = '/state.a2s';
  // The desktop's key numbers (a2e_keys.h): printable keys are their
  // unshifted character, the others from 0x100 on.
  const KEY = {
    Enter: 0x100, NumpadEnter: 0x100, Escape: 0x101, Tab: 0x102, Backspace: 0x103, Delete: 0x104,
    ArrowLeft: 0x105, ArrowRight: 0x106, ArrowUp: 0x107, ArrowDown: 0x108, Insert: 0x109,
    Pause: 0x10A, ScrollLock: 0x10B, PrintScreen: 0x10C,
  };
  for (let i = 1; i <= 12; i++) KEY['F' + i] = 0x10C + i;
  // Unshifted characters of the keys by position, for Ctrl combinations.
  const CODE_CHAR = {
    Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
    Quote: "'", Comma: ',', Period: '.', Slash: '/', Backquote: '`', Space: ' ',
  };
  // Commands the machine side hands back (a2web.cpp).
  const CMD = {
    NONE: 0, HELP: 1, POWER: 2, RESET: 3, PAUSE: 4, EJECT1: 5, EJECT2: 6, REINSERT1: 7, REINSERT2: 8,
    SWAP: 9, FULLSCREEN: 10, FULL_SPEED: 11, PALETTE: 12, SCREENSHOT: 13, PASTE: 14, COPY: 15,
    STATE_SLOT: 16, STATE_SAVE: 17, STATE_LOAD: 18,
  };

  const $ = (s) => document.querySelector(s);
  const canvas = $('#screen');
  const ctx2d = canvas.getContext('2d', { alpha: false });
  const statusEl = $('#status');
  const paletteEl = $('#palette');
  const speedEl = $('#speed');
  const slotEl = $('#slot');

  let M = null;                 // the emscripten module
  let running = false, paused = false;
  let palette = 0, speed = 1, lastSpeed = 1;
  let lastTs = 0, meterStart = 0, meterCycles = 0;
  let fileCount = 0;
  const ejected = [null, null, null];
  let audio = null, audioNext = 0;
  const sound = { samples: 0, peak: 0 };  // what has been queued, for the tests
  let statusUntil = 0;
  let slot = 1;
  let stateBusy = false;        // a save or load waits for the storage

  function setStatus(text, error) {
    statusEl.textContent = text;
    statusEl.className = error ? 'error' : '';
    statusUntil = performance.now() + (error ? 8000 : 3000);
  }

  const str = (p) => M.UTF8ToString(p);
  const call = (name, ret, types, args) => M.ccall(name, ret, types, args);
  const baseName = (p) => p.slice(p.lastIndexOf('/') + 1);
  // The machine side's reason, with the files named as the user knows them
  // (not by their place in the page's memory).
  const message = () => str(M._a2web_message()).replace(/\/disks\/(\d+\/)?/g, '');

  // --- files on the in-memory file system ---------------------------------

  // An image lives at /disks/NAME, the same place on every visit, since a
  // save state names its images by path (and checks their content). A
  // second file of a name in use waits in /disks/N/ until the first goes.
  const plainName = (name) => {
    const n = name.replace(/[\/\0]/g, '_');
    return n === '' || n === '.' || n === '..' || /^\d+$/.test(n) ? '_' + n : n;
  };

  function putFile(name, bytes) {
    let path = '/disks/' + plainName(name);
    if (inUse(path)) {
      const dir = '/disks/' + (++fileCount);
      M.FS.mkdirTree(dir);
      path = dir + '/' + plainName(name);
    }
    M.FS.writeFile(path, bytes);
    return path;
  }

  // An image inserted from /disks/N/ goes to its own place once that is
  // free; the drive takes it again from there.
  function settle(unit) {
    const path = str(M._a2web_path(unit));
    const home = '/disks/' + baseName(path);
    if (path === home || inUse(home) || M._a2web_changed(unit)) return;
    const insert = (p) => call('a2web_insert', 'number', ['number', 'string', 'number'], [unit, p, 0]) >= 0;
    M._a2web_eject(unit);
    M.FS.rename(path, home);
    if (insert(home)) {
      dropFile(path);
    } else {
      // Not to be: the same bytes went in a moment ago.
      M.FS.rename(home, path);
      insert(path);
    }
  }

  function dropFile(path) {
    if (!path) return;
    try { M.FS.unlink(path); } catch (e) { /* already gone */ }
    const dir = path.slice(0, path.lastIndexOf('/'));
    if (dir !== '/disks') try { M.FS.rmdir(dir); } catch (e) { /* in use or gone */ }
  }

  // A file still named by a drive or kept for reinsertion stays.
  function inUse(path) {
    for (let u = 0; u < PAGE_UNITS; u++) if (str(M._a2web_path(u)) === path || ejected[u] === path) return true;
    return false;
  }

  function askDrop(unit, what) {
    if (!M._a2web_changed(unit)) return true;
    return window.confirm(UNIT_NAMES[unit] + ' holds changes not saved (' + baseName(str(M._a2web_path(unit))) +
      '). ' + what + ' anyway and lose them?');
  }

  // Puts bytes into a unit, or (unit -1) where a dropped file goes.
  function insertBytes(unit, name, bytes, shift) {
    const path = putFile(name, bytes);
    const target = call('a2web_target', 'number', ['number', 'string', 'number'], [unit, path, shift ? 1 : 0]);
    if (target >= 0 && !askDrop(target, 'Replace it')) {
      dropFile(path);
      return -1;
    }
    const old = target >= 0 ? str(M._a2web_path(target)) : '';
    const got = call('a2web_insert', 'number', ['number', 'string', 'number'], [unit, path, shift ? 1 : 0]);
    if (got < 0) {
      setStatus(message(), true);
      dropFile(path);
      return -1;
    }
    if (old && old !== path && !inUse(old)) dropFile(old);
    settle(got);
    setStatus(UNIT_NAMES[got] + ': ' + name);
    updateDrives();
    return got;
  }

  function insertFile(unit, file, shift) {
    file.arrayBuffer().then((buf) => insertBytes(unit, file.name, new Uint8Array(buf), shift),
      (e) => setStatus('cannot read ' + file.name + ': ' + e, true));
  }

  function eject(unit) {
    if (!M._a2web_loaded(unit)) {
      setStatus(UNIT_NAMES[unit] + ' is empty');
      return;
    }
    if (!askDrop(unit, 'Eject it')) return;
    const path = str(M._a2web_path(unit));
    M._a2web_eject(unit);
    const before = ejected[unit];
    ejected[unit] = path;
    if (before && before !== path && !inUse(before)) dropFile(before);
    setStatus('ejected ' + baseName(path));
    updateDrives();
  }

  function reinsert(unit) {
    const path = ejected[unit];
    if (!path) {
      setStatus('nothing to reinsert in ' + UNIT_NAMES[unit]);
      return;
    }
    if (M._a2web_loaded(unit) && !askDrop(unit, 'Replace it')) return;
    const old = str(M._a2web_path(unit));
    ejected[unit] = null;
    if (call('a2web_insert', 'number', ['number', 'string', 'number'], [unit, path, 0]) < 0) {
      ejected[unit] = path;
      setStatus(message(), true);
    } else {
      if (old && !inUse(old)) dropFile(old);
      setStatus('inserted ' + baseName(path));
    }
    updateDrives();
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // "Save disk": the image as the machine wrote it, as a download.
  function saveDisk(unit) {
    if (!M._a2web_save(unit)) {
      setStatus(message(), true);
      return;
    }
    const path = str(M._a2web_path(unit));
    download(baseName(path), new Blob([M.FS.readFile(path)], { type: 'application/octet-stream' }));
    M._a2web_saved(unit);
    setStatus('saved ' + baseName(path));
    updateDrives();
  }

  function updateDrives() {
    document.querySelectorAll('.drive').forEach((el) => {
      const u = Number(el.dataset.unit);
      const loaded = M._a2web_loaded(u);
      const title = str(M._a2web_title(u));
      el.querySelector('.name').textContent = loaded ? baseName(str(M._a2web_path(u))) + (title ? ' (' + title + ')' : '') : '-';
      el.classList.toggle('changed', !!M._a2web_changed(u));
      el.querySelector('.save').disabled = !loaded;
      el.querySelector('.eject').disabled = !loaded;
    });
    showSlots(false);
  }

  // --- save states --------------------------------------------------------

  // The slots belong to a disk, by name: drive 1's image, else hard disk
  // 1's, else drive 2's (the iPod keeps its states beside that image). The
  // core checks on a load that every image is the one saved.
  function stateDisk() {
    for (const u of [0, 2, 1]) if (M._a2web_loaded(u)) return baseName(str(M._a2web_path(u)));
    return '';
  }
  const forDisk = (disk) => (disk ? ' for ' + disk : ' (no disk)');

  // IndexedDB "a2e", store "states": [disk, slot] -> { slot, time, paths, bytes }.
  let dbOpen = null;
  function db() {
    if (!dbOpen) {
      dbOpen = new Promise((resolve, reject) => {
        if (!window.indexedDB) throw new Error('this browser keeps no IndexedDB here');
        const r = indexedDB.open('a2e', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('states');
        r.onsuccess = () => {
          const d = r.result;
          // Another page deleting or upgrading the store is not held up.
          d.onversionchange = () => { d.close(); dbOpen = null; };
          resolve(d);
        };
        r.onerror = () => reject(r.error || new Error('the storage did not open'));
      });
      dbOpen.catch(() => { dbOpen = null; });
    }
    return dbOpen;
  }

  function stored(mode, use) {
    return db().then((d) => new Promise((resolve, reject) => {
      const t = d.transaction('states', mode);
      const req = use(t.objectStore('states'));
      t.oncomplete = () => resolve(req.result);
      t.onerror = t.onabort = () => reject(t.error || new Error('the storage refused'));
    }));
  }

  let slotsShown = null, slotsAsked = 0;
  function showSlots(force) {
    const disk = stateDisk();
    if (!force && disk === slotsShown) return;
    slotsShown = disk;
    const ask = ++slotsAsked;
    $('#state-disk').textContent = disk ? 'for ' + disk : 'no disk';
    const label = (n, rec) => {
      if (!rec) return 'slot ' + n;
      const d = new Date(rec.time), two = (v) => String(v).padStart(2, '0');
      return 'slot ' + n + ': ' + d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
        two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
    };
    const fill = (recs) => {
      if (ask !== slotsAsked) return;  // a later disk's answer wins
      for (let n = 1; n <= STATE_SLOTS; n++) {
        slotEl.options[n - 1].textContent = label(n, recs.find((r) => r && r.slot === n));
      }
    };
    stored('readonly', (st) => st.getAll(IDBKeyRange.bound([disk, 1], [disk, STATE_SLOTS])))
      .then(fill, () => fill([]));
  }

  function setSlot(n) {
    slot = n;
    slotEl.value = String(n);
    try { localStorage.setItem('a2e.slot', String(n)); } catch (e) { /* no storage */ }
  }

  // F11: the machine into the slot, its state file written on the
  // in-memory file system and kept in IndexedDB.
  function saveState() {
    if (stateBusy) return;
    const disk = stateDisk(), n = slot;
    if (!call('a2web_state_save', 'number', ['string'], [STATE_FILE])) {
      setStatus('state not saved: ' + message(), true);
      return;
    }
    const bytes = M.FS.readFile(STATE_FILE);
    M.FS.unlink(STATE_FILE);
    const paths = [];
    for (let u = 0; u < PAGE_UNITS; u++) paths.push(M._a2web_loaded(u) ? str(M._a2web_path(u)) : '');
    stateBusy = true;
    stored('readwrite', (st) => st.put({ slot: n, time: Date.now(), paths, bytes }, [disk, n])).then(() => {
      setStatus('machine saved in slot ' + n + forDisk(disk));
    }, (e) => {
      setStatus('state not saved: the browser\'s storage refused it (' + (e && e.message || e) + ')', true);
    }).then(() => {
      stateBusy = false;
      showSlots(true);
      updateDrives();
    });
  }

  // F12: the slot's state back into the machine, unless the core refuses
  // it (other images, other ROM images), saying why.
  function loadState() {
    if (stateBusy) return;
    const disk = stateDisk(), n = slot;
    stateBusy = true;
    stored('readonly', (st) => st.get([disk, n])).then((rec) => {
      if (!rec) {
        setStatus('slot ' + n + ' holds no state' + forDisk(disk), true);
        return;
      }
      // What a load drops: writes not yet in an image's file, and a changed
      // image the state puts another in place of.
      for (let u = 0; u < PAGE_UNITS; u++) {
        if (!M._a2web_changed(u)) continue;
        const path = str(M._a2web_path(u));
        if ((M._a2web_dirty(u) || rec.paths[u] !== path) && !window.confirm(UNIT_NAMES[u] +
          ' holds changes not saved (' + baseName(path) + '). Load the state anyway and lose them?')) return;
      }
      const before = [];
      for (let u = 0; u < PAGE_UNITS; u++) before.push(M._a2web_loaded(u) ? str(M._a2web_path(u)) : '');
      M.FS.writeFile(STATE_FILE, rec.bytes);
      const ok = call('a2web_state_load', 'number', ['string'], [STATE_FILE]);
      M.FS.unlink(STATE_FILE);
      if (!ok) {
        setStatus('state not loaded: ' + message(), true);
        return;
      }
      // An image the state took out stays for F4, as after an eject.
      for (let u = 0; u < PAGE_UNITS; u++) {
        const now = M._a2web_loaded(u) ? str(M._a2web_path(u)) : '';
        if (ejected[u] === now) ejected[u] = null;
        if (!before[u] || before[u] === now || inUse(before[u])) continue;
        const old = ejected[u];
        ejected[u] = before[u];
        if (old && !inUse(old)) dropFile(old);
      }
      const warning = message();
      setStatus('machine loaded from slot ' + n + forDisk(disk) + (warning ? ' (' + warning + ')' : ''), !!warning);
      draw(true);
    }).catch((e) => {
      setStatus('state not loaded: the browser\'s storage failed (' + (e && e.message || e) + ')', true);
    }).then(() => {
      stateBusy = false;
      updateDrives();
    });
  }

  // --- sound --------------------------------------------------------------

  // Browsers start sound only after a key or a click on the page.
  function startAudio() {
    if (audio || !M) return;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    try {
      audio = new AC();
    } catch (e) {
      return;
    }
    audioNext = 0;
    M._a2web_audio_open(audio.sampleRate, speed || 1);
    if (audio.state === 'suspended') audio.resume();
  }

  function feedAudio() {
    if (!audio) return;
    M._a2web_audio_open(audio.sampleRate, speed || 1);
    const now = audio.currentTime;
    if (audioNext < now) audioNext = now;
    const queued = Math.round((audioNext - now) * audio.sampleRate);
    const want = running && !paused && speed > 0 && audio.state === 'running';
    const n = M._a2web_audio(want ? 1 : 0, queued);
    if (n <= 0) return;
    const samples = new Float32Array(M.HEAPF32.buffer, M._a2web_audio_samples(), n);
    const buf = audio.createBuffer(1, n, audio.sampleRate);
    buf.copyToChannel(samples, 0);
    sound.samples += n;
    for (let i = 0; i < n; i++) sound.peak = Math.max(sound.peak, Math.abs(samples[i]));
    const src = audio.createBufferSource();
    src.buffer = buf;
    src.connect(audio.destination);
    src.start(audioNext);
    audioNext += n / audio.sampleRate;
  }

  // --- keyboard -----------------------------------------------------------

  function doCommand(c) {
    switch (c) {
      case CMD.HELP: $('#help').hidden = !$('#help').hidden; break;
      case CMD.POWER: M._a2web_power_cycle(); setStatus('power cycle'); break;
      case CMD.RESET: M._a2web_reset(); setStatus('reset'); break;
      case CMD.PAUSE: setPaused(!paused); break;
      case CMD.EJECT1: eject(0); break;
      case CMD.EJECT2: eject(1); break;
      case CMD.REINSERT1: reinsert(0); break;
      case CMD.REINSERT2: reinsert(1); break;
      case CMD.SWAP: M._a2web_swap(); setStatus('drives swapped'); updateDrives(); break;
      case CMD.FULLSCREEN:
        if (document.fullscreenElement) document.exitFullscreen();
        else if (canvas.requestFullscreen) canvas.requestFullscreen();
        break;
      case CMD.FULL_SPEED:
        if (speed === 0) setSpeed(lastSpeed || 1);
        else setSpeed(0);
        break;
      case CMD.PALETTE: setPalette((palette + 1) % M._a2web_palette_count()); break;
      case CMD.SCREENSHOT: screenshot(); break;
      case CMD.STATE_SLOT:
        setSlot(slot % STATE_SLOTS + 1);
        setStatus('state slot ' + slot + forDisk(stateDisk()) + ' (F11 saves, F12 loads)');
        break;
      case CMD.STATE_SAVE: saveState(); break;
      case CMD.STATE_LOAD: loadState(); break;
      case CMD.COPY: {
        const t = str(M._a2web_screen_text()).split('\n').map((l) => l.replace(/\s+$/, '')).join('\n').trim();
        if (navigator.clipboard) navigator.clipboard.writeText(t).then(() => setStatus('text screen copied'),
          () => setStatus('the browser refused the clipboard', true));
        break;
      }
      default: break;
    }
  }

  function buttonOf(e) {
    if (e.code === 'AltLeft') return 0;
    if (e.code === 'AltRight' || e.key === 'AltGraph') return 1;
    return -1;
  }

  function keyDown(e) {
    if (!running) return;
    startAudio();
    if (e.target && (e.target.tagName === 'SELECT' || e.target.tagName === 'INPUT')) return;
    const b = buttonOf(e);
    if (b >= 0) {
      M._a2web_button(b, 1);
      e.preventDefault();
      return;
    }
    if (e.key === 'CapsLock') {
      if (!e.repeat) M._a2web_toggle_caps();
      return;
    }
    if (e.metaKey) return;  // the host's own shortcuts
    const ctrl = e.ctrlKey, shift = e.shiftKey;
    let key = KEY[e.key] || KEY[e.code] || 0;
    if (!key && ctrl) {
      // Ctrl with a letter, digit or punctuation key: its unshifted character.
      if (/^Key[A-Z]$/.test(e.code)) key = e.code.charCodeAt(3) + 32;
      else if (/^Digit[0-9]$/.test(e.code)) key = e.code.charCodeAt(5);
      else if (CODE_CHAR[e.code]) key = CODE_CHAR[e.code].charCodeAt(0);
      else if (e.key.length === 1) key = e.key.toLowerCase().charCodeAt(0);
    }
    if (key) {
      const r = M._a2web_key(key, ctrl ? 1 : 0, shift ? 1 : 0);
      if (r === CMD.PASTE) return;  // the browser's paste event brings the text
      if (r < 0) return;
      e.preventDefault();
      if (r > 0) {
        if (!e.repeat) doCommand(r);
        return;
      }
      return;
    }
    if (ctrl || e.altKey) return;
    if (paused) return;
    if (e.key.length === 1 || (e.key.length === 2 && e.key.codePointAt(0) > 0xFFFF)) {
      M._a2web_text(e.key.codePointAt(0), e.getModifierState && e.getModifierState('CapsLock') ? 1 : 0);
      e.preventDefault();
    }
  }

  function keyUp(e) {
    if (!running) return;
    const b = buttonOf(e);
    if (b >= 0) {
      M._a2web_button(b, 0);
      e.preventDefault();
    }
  }

  function paste(e) {
    if (!running) return;
    const t = e.clipboardData ? e.clipboardData.getData('text') : '';
    e.preventDefault();
    if (t) setStatus('pasting ' + call('a2web_paste', 'number', ['string'], [t]) + ' keys');
    else M._a2web_code(0x16);
  }

  // --- screen, pacing -----------------------------------------------------

  function screenshot() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const name = 'a2e-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
      two(d.getMinutes()) + two(d.getSeconds()) + '.png';
    canvas.toBlob((b) => { if (b) { download(name, b); setStatus('screenshot ' + name); } }, 'image/png');
  }

  function draw(force) {
    let p = M._a2web_render(palette);
    if (!p && !force) return;
    if (!p) p = M._a2web_pixels();
    const px = new Uint8ClampedArray(M.HEAPU8.buffer, p, W * H * 4);
    ctx2d.putImageData(new ImageData(px, W, H), 0, 0);
  }

  // The screen scaled to the window with its shape kept: whole multiples
  // where it fits at least once.
  function fit() {
    const box = $('#screen-box');
    const availW = box.clientWidth;
    const availH = window.innerHeight - (document.body.scrollHeight - canvas.clientHeight) - 4;
    let s = Math.min(availW / W, Math.max(availH, H / 2) / H);
    if (s >= 1) s = Math.floor(s);
    canvas.style.width = Math.round(W * s) + 'px';
    canvas.style.height = Math.round(H * s) + 'px';
  }

  function setPaused(p) {
    paused = p;
    $('#pause').textContent = paused ? 'Resume' : 'Pause';
    setStatus(paused ? 'paused' : 'running');
  }

  function setSpeed(s) {
    if (s > 0) lastSpeed = s;
    speed = s;
    speedEl.value = String(s);
    try { localStorage.setItem('a2e.speed', String(s)); } catch (e) { /* no storage */ }
  }

  function setPalette(p) {
    palette = p;
    paletteEl.value = String(p);
    try { localStorage.setItem('a2e.palette', String(p)); } catch (e) { /* no storage */ }
    draw(true);
  }

  function frame(ts) {
    requestAnimationFrame(frame);
    if (!running) return;
    const dt = lastTs ? Math.min(Math.max(ts - lastTs, 0), MAX_FRAME_MS) : 0;
    lastTs = ts;
    if (!paused) {
      const ran = speed > 0 ? M._a2web_run(dt * CPU_HZ / 1000 * speed) : M._a2web_run_for(FASTEST_MS);
      meterCycles += ran;
    }
    feedAudio();
    draw(false);
    document.querySelectorAll('.drive').forEach((el) => {
      const u = Number(el.dataset.unit);
      const act = M._a2web_activity(u);
      el.querySelector('.light').classList.toggle('on', act !== Number(el.dataset.act || 0));
      el.dataset.act = String(act);
      el.classList.toggle('changed', !!M._a2web_changed(u));
    });
    if (ts - meterStart >= 1000) {
      $('#mhz').textContent = paused ? 'paused' : (meterCycles / (ts - meterStart) / 1000).toFixed(2) + ' MHz';
      meterStart = ts;
      meterCycles = 0;
    }
    if (statusUntil && performance.now() > statusUntil) {
      statusEl.textContent = '';
      statusEl.className = '';
      statusUntil = 0;
    }
  }

  // --- wiring -------------------------------------------------------------

  function wire() {
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', () => { if (M) { M._a2web_button(0, 0); M._a2web_button(1, 0); } });
    document.addEventListener('paste', paste);
    document.addEventListener('mousedown', startAudio);
    window.addEventListener('resize', fit);
    // Nothing unsaved leaves with the page.
    window.addEventListener('beforeunload', (e) => {
      if (!M) return;
      for (let u = 0; u < PAGE_UNITS; u++) {
        if (M._a2web_changed(u)) {
          e.preventDefault();
          e.returnValue = '';
          return;
        }
      }
    });
    paletteEl.addEventListener('change', () => { setPalette(Number(paletteEl.value)); canvas.focus(); });
    speedEl.addEventListener('change', () => { setSpeed(Number(speedEl.value)); canvas.focus(); });
    $('#pause').onclick = () => setPaused(!paused);
    $('#reset').onclick = () => doCommand(CMD.RESET);
    $('#power').onclick = () => doCommand(CMD.POWER);
    $('#swap').onclick = () => doCommand(CMD.SWAP);
    $('#shot').onclick = () => doCommand(CMD.SCREENSHOT);
    for (let n = 1; n <= STATE_SLOTS; n++) slotEl.add(new Option('slot ' + n, String(n)));
    slotEl.addEventListener('change', () => { setSlot(Number(slotEl.value)); canvas.focus(); });
    $('#state-save').onclick = () => { if (running) doCommand(CMD.STATE_SAVE); };
    $('#state-load').onclick = () => { if (running) doCommand(CMD.STATE_LOAD); };
    $('#help-button').onclick = () => doCommand(CMD.HELP);
    document.querySelectorAll('.drive').forEach((el) => {
      const u = Number(el.dataset.unit);
      const input = el.querySelector('.file');
      el.querySelector('.load').onclick = () => input.click();
      input.onchange = () => {
        if (input.files.length) insertFile(u, input.files[0], false);
        input.value = '';
      };
      el.querySelector('.eject').onclick = () => eject(u);
      el.querySelector('.save').onclick = () => saveDisk(u);
      dropZone(el, (file) => insertFile(u, file, false));
    });
    dropZone(canvas, (file, e) => insertFile(-1, file, e.shiftKey));
    // A file dropped elsewhere on the page is not opened by the browser.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
  }

  function dropZone(el, take) {
    el.addEventListener('dragover', (e) => {
      e.preventDefault();
      e.stopPropagation();
      el.classList.add('drag');
    });
    el.addEventListener('dragleave', () => el.classList.remove('drag'));
    el.addEventListener('drop', (e) => {
      e.preventDefault();
      e.stopPropagation();
      el.classList.remove('drag');
      const files = e.dataTransfer && e.dataTransfer.files;
      if (running && files && files.length) take(files[0], e);
    });
  }

  function fetchBytes(name) {
    return fetch(name).then((r) => {
      if (!r.ok) throw new Error(name + ': ' + r.status);
      return r.arrayBuffer();
    }).then((b) => new Uint8Array(b));
  }

  // Images named in the address (?d1=demo.dsk&h1=demo.hdv), files beside
  // the page; drive 1 takes the demo disk when none is named.
  function startImages() {
    const q = new URLSearchParams(location.search);
    const want = [q.get('d1'), q.get('d2'), q.get('h1')];
    if (!q.has('d1') && !q.has('d2') && !q.has('h1')) want[0] = 'demo.dsk';
    return Promise.all(want.map((name, u) => name ? fetchBytes(name).then((b) => ({ u, name, b }),
      (e) => { setStatus('cannot load ' + name + ': ' + e.message, true); return null; }) : null));
  }

  function boot() {
    wire();
    try {
      const p = Number(localStorage.getItem('a2e.palette'));
      const s = localStorage.getItem('a2e.speed');
      const n = Number(localStorage.getItem('a2e.slot'));
      if (p >= 0 && p <= 6) palette = p;
      if (n >= 1 && n <= STATE_SLOTS) slot = n;
      if (s !== null && ['0', '1', '2', '4'].includes(s)) setSpeed(Number(s));
    } catch (e) { /* no storage */ }
    paletteEl.value = String(palette);
    speedEl.value = String(speed);
    slotEl.value = String(slot);
    fit();
    A2WebModule().then((mod) => {
      M = mod;
      M.FS.mkdirTree('/rom');
      M.FS.mkdirTree('/disks');
      return Promise.all(ROMS.map((r) => fetchBytes(r).then((b) => M.FS.writeFile('/rom/' + r, b), () => null)));
    }).then(() => {
      if (M._a2web_start() !== 0) throw new Error(message());
      return startImages();
    }).then((images) => {
      for (const im of images) if (im) insertBytes(im.u, im.name, im.b, false);
      running = true;
      updateDrives();
      draw(true);
      canvas.focus();
      if (!statusEl.className) setStatus('running');
      requestAnimationFrame(frame);
    }).catch((e) => setStatus('the machine did not start: ' + e.message, true));
  }

  // For tests and the benchmark page: the machine as the page runs it.
  window.a2page = {
    ready: () => running,
    module: () => M,
    screenText: () => (M ? str(M._a2web_screen_text()) : ''),
    clock: () => (M ? M._a2web_clock() : 0),
    changed: (u) => !!(M && M._a2web_changed(u)),
    path: (u) => (M ? str(M._a2web_path(u)) : ''),
    status: () => statusEl.textContent,
    stateSlot: () => slot,
    stateBusy: () => stateBusy,
    // The machine run exactly so many cycles, and a hash of its memory.
    step: (cycles) => M._a2web_step(cycles),
    memoryHash: () => M._a2web_memory_hash(),
    sound: () => ({ started: !!audio, state: audio ? audio.state : '', samples: sound.samples, peak: sound.peak }),
    pixels: () => {
      draw(true);
      return canvas.toDataURL('image/png');
    },
    setSpeed, setPalette, setPaused, saveDisk, insertBytes,
  };

  boot();
})();
