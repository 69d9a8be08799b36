// The page's side of the web host: where it draws, whether it is paused or
// gone for good, its size on any screen, what it says while it loads and
// when it cannot run. A file of its own, so that the page runs under a
// policy that allows no inline script or style.
'use strict';

const canvas = document.getElementById('tarnwave');
const stage = document.getElementById('stage');
const playButton = document.getElementById('play');
const fullScreenButton = document.getElementById('fullscreen');
const statusLine = document.getElementById('status');
const stateShown = document.getElementById('state');
const keysLine = document.getElementById('keys');
document.getElementById('needs-script').hidden = true;

// The .wasm is asked for now, beside tarnwave.js, not once that has come.
const wasmResponse = location.protocol === 'file:' || typeof WebAssembly !== 'object'
    ? null : fetch('tarnwave.wasm').catch(error => ({failedToArrive: error}));

const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
var Module = {
  canvas: canvas,
  tarnwaveGone: false,
  // Those who ask for less motion get a still frame, and Play.
  tarnwavePaused: lessMotion.matches,
  print: text => console.log(text),
  printErr: text => console.warn(text),
  // Emscripten's words for an abort, less its advice to the developer.
  onAbort: what => fail('Tarnwave stopped: ' +
      String(what).replace(/\s*Build with -s ASSERTIONS=1 for more info\.?/, '').replace(/^Aborted\(([^]*)\)\.?$/, '$1') +
      '. Reloading the page starts it again.'),
  onRuntimeInitialized: () => {
    running = true;
    statusLine.textContent = fpsNote();
    playButton.disabled = false;
    // Embedded without leave to go full screen, the button says why not.
    fullScreenButton.disabled = !document.fullscreenEnabled;
    if (!document.fullscreenEnabled) {
      keysLine.textContent = 'Space or K: pause and play · Full screen is not allowed where this page is shown.';
      fullScreenButton.setAttribute('aria-describedby', 'keys');
    }
    showPause();
    fitTheScreen(); // the loading line gone, the page moved
  },
  // tarnwave.wasm as fetched above, and said in the visitor's words when
  // it does not come or will not compile. Called as tarnwave.js runs.
  instantiateWasm: (imports, receive) => {
    scriptRan = true;
    instantiate(wasmResponse, imports, true).then(made => receive(made.instance, made.module))
      .catch(error => fail(error instanceof PageFailure ? error.message
          : error instanceof WebAssembly.CompileError
              ? 'tarnwave.wasm is damaged: this browser could not read it (' + error.message +
                  '), even fetched again from the server, so the copy there is broken. Try again later; ' +
                  'if this is your site, build it and put it on the server again.'
              : 'Tarnwave stopped: ' + error + '. Reloading the page starts it again.'));
    return {};
  },
};
let running = false;
let scriptRan = false;
let loadingTimer = 0;
let wasmBlocked = false;
// A policy without 'wasm-unsafe-eval' stops the compiling; this says why.
addEventListener('securitypolicyviolation', event => {
  if (event.blockedURI === 'wasm-eval') wasmBlocked = true;
});

async function instantiate(arriving, imports, firstTry) {
  const response = await arriving;
  if (response.failedToArrive)
    throw new PageFailure('Tarnwave could not reach the server for tarnwave.wasm (' +
                          response.failedToArrive.message + '). Check the connection, then reload the page.');
  if (!response.ok) throw new PageFailure(missing('tarnwave.wasm', response));
  try {
    // Compiled as it arrives where the server names its type, else once
    // it is all here.
    const type = response.headers.get('Content-Type') || '';
    return await (type.startsWith('application/wasm') && WebAssembly.instantiateStreaming
        ? WebAssembly.instantiateStreaming(response, imports)
        : response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports)));
  } catch (error) {
    if (wasmBlocked || /Content Security Policy|unsafe-eval/.test(error.message))
      throw new PageFailure('This site\'s content security policy does not let WebAssembly run here, and Tarnwave ' +
                            'needs it. If this is your site, add \'wasm-unsafe-eval\' to the policy\'s script-src.');
    // A copy damaged on its way here, or kept so: fetched once more, past
    // every cache.
    if (firstTry && error instanceof WebAssembly.CompileError)
      return instantiate(fetch('tarnwave.wasm', {cache: 'reload'}).catch(e => ({failedToArrive: e})), imports, false);
    throw error;
  }
}

class PageFailure extends Error {}

function missing(file, response) {
  return 'The server answered ' + response.status + (response.statusText ? ' ' + response.statusText : '') +
         ' for ' + file + ', which Tarnwave needs. Try again later; if this is your site, put ' + file +
         ' beside index.html.';
}

// The first failure is the one said; the buttons go out of use, and say so.
function fail(text) {
  const shown = document.getElementById('error');
  if (!shown.hidden) return;
  shown.textContent = text;
  shown.hidden = false;
  statusLine.textContent = '';
  clearTimeout(loadingTimer);
  playButton.disabled = true;
  playButton.textContent = 'Not running';
  fullScreenButton.disabled = true;
  fitTheScreen();
}
Module.tarnwaveFail = fail;

// ?fps=N, as the host reads it: a note on the page when it is no number
// from 0 to 1000.
function fpsNote() {
  const asked = new URLSearchParams(location.search).get('fps');
  if (asked === null || /^[0-9]{1,4}$/.test(asked) && Number(asked) <= 1000) return '';
  return '?fps takes a whole number of frames a second from 0 to 1000, so this page runs at the display\'s rate.';
}

function showPause() {
  if (running) playButton.textContent = Module.tarnwavePaused ? 'Play' : 'Pause';
}
// Said over the picture for a moment, and to screen readers, as the
// buttons are out of sight in full screen.
let stateTimer = 0;
function sayState() {
  stateShown.textContent = Module.tarnwavePaused ? 'Paused' : 'Playing';
  stateShown.classList.add('shown');
  clearTimeout(stateTimer);
  stateTimer = setTimeout(() => stateShown.classList.remove('shown'), 1200);
}
function togglePause() {
  if (playButton.disabled) return;
  Module.tarnwavePaused = !Module.tarnwavePaused;
  showPause();
  sayState();
}
playButton.addEventListener('click', togglePause);
stage.addEventListener('click', () => { if (document.fullscreenElement === stage) togglePause(); });
addEventListener('keydown', event => {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  // Space on Pause is that button's own press; anywhere else, Full screen
  // too, it pauses and plays, as the page says.
  if (event.key === ' ' && event.target === playButton) return;
  if (event.key === ' ' || event.key === 'k' || event.key === 'K') {
    event.preventDefault();
    togglePause();
  }
});
// A change of the wish for less motion while the page is open is followed.
lessMotion.addEventListener('change', () => {
  if (Module.tarnwavePaused === lessMotion.matches) return;
  Module.tarnwavePaused = lessMotion.matches;
  showPause();
});
addEventListener('pagehide', event => { if (!event.persisted) Module.tarnwaveGone = true; });

// On the page: the largest whole number of device pixels a frame pixel
// that fits the room. On a phone, where that would fill less than 90% of
// the width, the frame fits the width instead, each screen pixel the frame
// pixel nearest; and where not even one device pixel fits, the largest fit.
function fitTheScreen() {
  // Full screen, the style sheet's size: the page's would beat it.
  if (document.fullscreenElement === stage) {
    canvas.style.width = canvas.style.left = canvas.style.top = '';
    return;
  }
  const ratio = window.devicePixelRatio || 1;
  const roomWidth = document.documentElement.clientWidth - 32;
  const roomHeight = window.innerHeight - 160;
  const largestFit = Math.max(1, Math.min(roomWidth, roomHeight * 601 / 400));
  const scale = Math.min(Math.floor(roomWidth * ratio / 601), Math.floor(roomHeight * ratio / 400));
  const phone = matchMedia('(pointer: coarse)').matches || roomWidth < 600;
  let width = scale >= 1 ? 601 * scale / ratio : largestFit;
  if (phone && width < 0.9 * roomWidth) width = largestFit;
  canvas.style.width = width + 'px';
  // Centred, it may start part of the way into a device pixel, which would
  // blur every edge: moved to the nearest whole one.
  canvas.style.left = canvas.style.top = '0px';
  const box = canvas.getBoundingClientRect();
  const snap = at => (Math.round(at * ratio) - at * ratio) / ratio;
  canvas.style.left = snap(box.left) + 'px';
  canvas.style.top = snap(box.top) + 'px';
}
// Full screen: the canvas as many device pixels as the screen has, however
// it turns; the host draws the frame scaled to them, and again at once when
// they change while paused.
function followTheScreen() {
  const full = document.fullscreenElement === stage;
  const ratio = window.devicePixelRatio || 1;
  const width = full ? Math.round(stage.clientWidth * ratio) : 601;
  const height = full ? Math.round(stage.clientHeight * ratio) : 400;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  fitTheScreen();
}
document.addEventListener('fullscreenchange', () => {
  followTheScreen();
  if (!document.fullscreenElement) fullScreenButton.focus();
});
addEventListener('resize', followTheScreen);
fitTheScreen();
fullScreenButton.addEventListener('click', () => {
  stage.requestFullscreen().catch(error => console.warn('full screen refused: ' + error.message));
});

// What keeps it from running, said on the page; else tarnwave.js, which
// starts it.
if (location.protocol === 'file:') {
  fail('This page loads its WebAssembly from a web server, not from a file. In its folder, run\n' +
       '    python3 -m http.server 8000\nand open http://localhost:8000/');
} else if (typeof WebAssembly !== 'object') {
  fail('This browser runs no WebAssembly, which Tarnwave needs.');
} else {
  loadScript();
  // Loading that takes long is said, with what has not come.
  loadingTimer = setTimeout(() => {
    if (!running) statusLine.textContent = 'Still loading: ' + (scriptRan ? 'tarnwave.wasm' : 'tarnwave.js') +
        ' has not all come yet. The connection may be slow; Tarnwave starts once it has.';
  }, 6000);
  // Offline next time, and installable: the site's files kept by its worker.
  if ('serviceWorker' in navigator) keepOffline();
}

// tarnwave.js, and what keeps it from running said: the server's answer
// when it did not come or was no script, the site's policy when that
// stopped it.
function loadScript() {
  const script = document.createElement('script');
  const noScript = response => {
    const type = response.headers.get('Content-Type') || 'nothing';
    if (!response.ok) return missing('tarnwave.js', response);
    if (!/javascript|ecmascript/.test(type))
      return 'The server answered tarnwave.js with ' + type.split(';')[0] + ', not the script Tarnwave needs. ' +
             'If this is your site, put the built tarnwave.js beside index.html.';
    return 'tarnwave.js would not run in this browser.';
  };
  const askServer = () => fetch('tarnwave.js', {cache: 'no-store'}).then(
      response => fail(noScript(response)),
      error => fail('Tarnwave could not reach the server for tarnwave.js (' + error.message +
                    '). Check the connection, then reload the page.'));
  script.onerror = askServer;
  // Came and ran, yet never started on the .wasm: it was no tarnwave.js.
  script.onload = () => { if (!scriptRan) askServer(); };
  try {
    // A site that asks for Trusted Types gets the one address this loads.
    script.src = window.trustedTypes
        ? trustedTypes.createPolicy('tarnwave', {createScriptURL: url => url}).createScriptURL('tarnwave.js')
        : 'tarnwave.js';
  } catch (error) {
    fail('This site\'s policy for Trusted Types does not let the page load tarnwave.js (' + error.message +
         '). If this is your site, allow the policy named tarnwave.');
    return;
  }
  document.body.append(script);
}

// The worker of this build, and a newer build it finds offered: taken on
// the visitor's word, the page reloaded once the new one is in charge.
function keepOffline() {
  const workers = navigator.serviceWorker;
  let asked = false;
  let reloading = false;
  // Made when first needed, so the page has no button it does not use.
  const offer = (text, take) => {
    let bar = document.getElementById('update');
    if (!bar) {
      bar = document.createElement('div');
      bar.id = 'update';
      bar.setAttribute('role', 'status');
      bar.append(document.createElement('span'), document.createElement('button'));
      bar.lastChild.type = 'button';
      bar.lastChild.id = 'update-take';
      bar.lastChild.textContent = 'Reload';
      document.querySelector('main').append(bar);
    }
    bar.firstChild.textContent = text;
    bar.lastChild.onclick = take;
  };
  const reload = () => {
    if (reloading) return;
    reloading = true;
    location.reload();
  };
  workers.addEventListener('controllerchange', () => {
    if (asked) reload();
    else offer('Tarnwave was updated in another tab.', reload);
  });
  workers.register('tarnwave-service-worker.js').then(registration => {
    const ready = () => {
      if (registration.waiting && workers.controller)
        offer('A new version of Tarnwave is ready.', () => {
          asked = true;
          registration.waiting.postMessage('take over');
        });
    };
    ready();
    registration.addEventListener('updatefound', () => {
      const coming = registration.installing;
      coming.addEventListener('statechange', () => { if (coming.state === 'installed') ready(); });
    });
    // A page left open a long while asks again whenever it is seen.
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') registration.update().catch(() => {});
    });
  }, error => console.warn('no offline copy: ' + error.message));
}
