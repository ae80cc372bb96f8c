// The page around the program: its command line from the URL, the canvas at the device's
// pixel ratio, the browser's habits (back, hidden page, first touch) and window.quorvan.
'use strict';
(function () {
  const message = document.getElementById('message');
  const canvas = document.getElementById('canvas');
  const errors = [];
  let started = false;
  let readyResolve, readyReject;
  const ready = new Promise((res, rej) => { readyResolve = res; readyReject = rej; });
  const pending = [];  // resolvers of commands waiting for their answer line

  function fail(text) {
    message.textContent = text;
    document.body.classList.add('failed');
    readyReject(new Error(text));
  }

  // ?autoplay&seed=3&play=SONG&set=KEY=VALUE: each parameter is the option of its name.
  function commandLine(search) {
    const args = [];
    const base = new URL('mirror/', location.href).href;
    const mirrors = JSON.stringify({1: base + 'musicgame/Oskevarn/', 2: base + 'musicgame/Oskevarn/',
                                    3: base + 'musicgame/Oskevarn/', 4: base + 'musicgame/Oskevarn/'});
    // The site's own mirror, unless the parameters name another.
    args.push('--size', viewportSize(), '--set', 'RootPath=' + base, '--set', 'Songs_MIDI_Path=' + mirrors, '--set', 'Songs_BPM_Path=' + mirrors);
    for (const [name, value] of new URLSearchParams(search)) {
      args.push('--' + name);
      if (value !== '') args.push(value);
    }
    args.push('--data-dir', '/data', '--cache-dir', '/cache', '--script', '-');
    return args;
  }

  // The window is the page's viewport in CSS pixels; SDL draws it at the device's pixel
  // ratio and follows the page's resizes.
  // The drawing buffer is capped to what a phone's frame can fill in time: a higher pixel
  // ratio is drawn at the cap and scaled up by the browser.
  const kMaxPixels = 1.2e6;
  const deviceRatio = window.devicePixelRatio || 1;
  const cappedRatio = Math.min(deviceRatio, Math.sqrt(kMaxPixels / Math.max(1, innerWidth * innerHeight)));
  Object.defineProperty(window, 'devicePixelRatio', {get: () => cappedRatio, configurable: true});
  function viewportSize() {
    return Math.max(1, Math.round(window.innerWidth)) + 'x' + Math.max(1, Math.round(window.innerHeight));
  }

  window.Module = {
    canvas: canvas,
    arguments: commandLine(location.search),
    print(line) {
      // The script driver's answers: one JSON line per command, in order.
      if (pending.length && line.startsWith('{')) {
        try { pending.shift()(JSON.parse(line)); return; } catch (e) { /* not an answer */ }
      }
      console.log(line);
    },
    printErr(line) {
      if (line.startsWith('quorvan: ')) errors.push(line.slice(9));
      console.warn(line);
    },
    onRuntimeInitialized() { started = true; window.quorvan.mainAt = performance.now(); },
    postRun: [function () {
      // main returned without starting its frames: the command line was refused.
      if (!Module.quorvanLooping) fail(errors[0] || 'The game did not start.');
    }],
    quorvanFirstFrame() {
      window.quorvan.started = true;
      window.quorvan.firstFrameAt = performance.now();
      readyResolve();
    },
    quorvanEnded(status) { window.quorvan.status = status; },
    setStatus() {},
  };
  window.addEventListener('error', (e) => { if (!window.quorvan.started) fail(String(e.message || e)); });

  function call(name, type, args, values) { return Module.ccall(name, type, args, values); }

  async function command(line) {
    await ready;
    const shot = /^screenshot\s*$/.test(line);
    const sent = shot ? 'screenshot /tmp/page-shot.png' : line;
    const answer = new Promise((res) => pending.push(res));
    if (!call('qv_page_command', 'number', ['string'], [sent])) {
      pending.pop();
      return {ok: false, error: 'the program takes no commands'};
    }
    const a = await answer;
    if (shot && a.ok) {
      const bytes = Module.FS.readFile('/tmp/page-shot.png');
      let bin = '';
      for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      a.png = 'data:image/png;base64,' + btoa(bin);
    }
    return a;
  }

  // The browser's back is the game's back key: one history entry stays ahead of it.
  history.pushState({quorvan: true}, '');
  window.addEventListener('popstate', () => {
    history.pushState({quorvan: true}, '');
    if (window.quorvan.started) call('qv_page_back', null, [], []);
  });

  // A hidden page pauses the run and silences the sound.
  document.addEventListener('visibilitychange', () => {
    if (!window.quorvan.started) return;
    call('qv_page_hidden', null, ['number'], [document.hidden ? 1 : 0]);
  });

  // Sound may start only with the player's first touch, click or key.
  function unlockAudio() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown'])
    window.addEventListener(type, unlockAudio, {capture: true});

  function fullscreen() {
    const el = document.documentElement;
    return el.requestFullscreen ? el.requestFullscreen() : Promise.reject(new Error('no fullscreen'));
  }

  window.quorvan = {
    ready,
    started: false,
    command,
    async report() { await ready; return JSON.parse(call('qv_page_report', 'string', [], [])); },
    fullscreen,
    // The memory the page holds: the program's WebAssembly memory and the script heap.
    memoryMB() {
      const js = performance.memory ? performance.memory.usedJSHeapSize : 0;
      return {wasm: Module.wasmMemory.buffer.byteLength / 1048576, js: js / 1048576};
    },
    // The output latency the browser reports, in seconds.
    audioLatency() {
      const ctx = Module.SDL2 && Module.SDL2.audioContext;
      return ctx ? {base: ctx.baseLatency || 0, output: ctx.outputLatency || 0} : null;
    },
  };

  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('service worker: ' + e));
})();
