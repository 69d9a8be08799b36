#!/usr/bin/python3
"""Tarnwave's page in a real browser: headless Chromium driven by Selenium.

The canvas holds an exact frame (read back and matched against the 723 that
tarnwave-render computes natively), the picture advances at the display's
pace (or ?fps=N's), an input made while it animates is handled within
100 ms, full screen scales the frame to the screen, the frame shows whole
and crisp on a phone and a laptop, Pause/Play and its keys stop and start
it, less motion asked for starts it paused (and a change of that wish is
followed), paused full screen still shows the frame, a strict content
security policy lets it run, axe-core finds nothing wrong, the console
shows no error, what keeps it from running is said on the page, leaving
the page for good unloads the window, and the page runs offline from its
build's own cache and is installable.

    browser_test.py SITE-FOLDER TARNWAVE-RENDER AXE-CORE-SCRIPT
"""
import os
import shutil
import tempfile
import base64
import io
import hashlib
import subprocess
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page

WIDTH, HEIGHT, PHASES = 601, 400, 723

# The canvas's pixels as base64 RGBA, built a slice at a time (a call with
# a quarter of a million arguments would not fit on the stack).
READ_CANVAS = """
const canvas = document.getElementById('tarnwave');
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < data.length; i += 32768)
    text += String.fromCharCode.apply(null, data.subarray(i, i + 32768));
return [canvas.width, canvas.height, btoa(text)];
"""


class Frames:
    """The 723 frames, from the native renderer, known by a digest of their
    RGB bytes: read one at a time, so half a gigabyte is never held."""

    def __init__(self, renderer):
        header = f'P6\n{WIDTH} {HEIGHT}\n255\n'.encode()
        pixels = WIDTH * HEIGHT * 3
        self.by_digest = {}
        with subprocess.Popen([renderer, '--size', f'{WIDTH}x{HEIGHT}', '--frames', f'1-{PHASES}',
                               '--format', 'ppm', '-o', '-'], stdout=subprocess.PIPE) as render:
            # Frame k of a run has phase k mod 723.
            for k in range(1, PHASES + 1):
                assert render.stdout.read(len(header)) == header
                self.by_digest[hashlib.sha256(render.stdout.read(pixels)).digest()] = k % PHASES
        assert render.returncode == 0 and len(self.by_digest) == PHASES

    def phase_of(self, rgb):
        return self.by_digest.get(hashlib.sha256(rgb).digest())


def copy_site(site, copy):
    """The site's files and folders into another folder."""
    for name in os.listdir(site):
        source = os.path.join(site, name)
        (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(copy, name))


def rgb_of(rgba):
    rgb = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    return bytes(rgb)


class Page(unittest.TestCase):
    folder = None
    frames = None
    axe = None

    @classmethod
    def setUpClass(cls):
        cls.server = page.serve(cls.folder)
        cls.driver = page.browser()
        cls.driver.get(page.page_address(cls.server))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()

    def serve(self, folder, *args, **kwargs):
        """A server of the test's own, its origin's storage cleared first: a
        port used before may bring back the worker and cache of another."""
        server = page.serve(folder, *args, **kwargs)
        self.driver.execute_cdp_cmd('Storage.clearDataForOrigin', {
            'origin': f'http://127.0.0.1:{server.server_address[1]}', 'storageTypes': 'all'})
        return server

    def canvas(self):
        width, height, data = self.driver.execute_script(READ_CANVAS)
        return width, height, base64.b64decode(data)

    def shown_phase(self, within=10.0):
        """The phase of the exact frame the canvas holds, once it holds one."""
        until = time.monotonic() + within
        while time.monotonic() < until:
            width, height, rgba = self.canvas()
            if (width, height) == (WIDTH, HEIGHT):
                phase = self.frames.phase_of(rgb_of(rgba))
                if phase is not None:
                    return phase
            time.sleep(0.05)
        return None

    def test_1_the_canvas_shows_exact_frames_and_advances(self):
        self.assertEqual(self.driver.title, 'Tarnwave')
        self.assertEqual(self.driver.find_element(By.ID, 'caption').text, 'Tarnwave')
        first = self.shown_phase()
        self.assertIsNotNone(first, 'the canvas never held an exact frame')
        seen = {first}
        until = time.monotonic() + 10
        while len(seen) < 3 and time.monotonic() < until:
            phase = self.shown_phase()
            if phase is not None:
                seen.add(phase)
        self.assertGreaterEqual(len(seen), 3, f'the picture does not advance: {seen}')

    def test_2_input_while_animating_is_handled_within_100_ms(self):
        self.driver.execute_script("""
            window.inputDelays = [];
            addEventListener('keydown', event => inputDelays.push(performance.now() - event.timeStamp));
        """)
        before = self.shown_phase()
        for key in ('a', 'b', 'c', 'd', 'e'):
            ActionChains(self.driver).send_keys(key).perform()
            time.sleep(0.05)
        delays = self.driver.execute_script('return inputDelays;')
        self.assertEqual(len(delays), 5, delays)
        self.assertLess(max(delays), 100, f'ms from each key to its handler: {delays}')
        self.assertNotEqual(self.shown_phase(), before, 'the animation stopped')

    def test_3_full_screen_scales_the_frame_and_comes_back(self):
        self.assert_full_screen_shows_the_frame()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'fullscreen',
                         'the focus back on Full screen')

    def assert_full_screen_shows_the_frame(self):
        """Full screen, the canvas the screen's size with the frame scaled
        exactly on it, and back, the frame exact: whether playing or paused."""
        self.driver.find_element(By.ID, 'fullscreen').click()
        until = time.monotonic() + 10
        size = (WIDTH, HEIGHT)
        while size == (WIDTH, HEIGHT) and time.monotonic() < until:
            time.sleep(0.05)
            size = tuple(self.driver.execute_script(
                'const c = document.getElementById("tarnwave"); return [c.width, c.height];'))
        self.assertNotEqual(size, (WIDTH, HEIGHT), 'the canvas did not go full screen')
        found = self.scaled_frame(size)
        self.assertIsNotNone(found, f'no frame scaled exactly onto the {size[0]}x{size[1]} canvas')
        self.driver.execute_script('return document.exitFullscreen();')
        self.assertIsNotNone(self.shown_phase(), 'back from full screen, no exact frame')
        return found

    def scaled_frame(self, size, within=10.0):
        """The phase of the frame the canvas shows scaled to this size: the
        largest scale that fits, aspect kept, centred, each canvas pixel the
        frame pixel under its centre; None if it shows none."""
        width, height = size
        scale_width, scale_height = (width, width * HEIGHT // WIDTH) if width * HEIGHT <= height * WIDTH \
            else (height * WIDTH // HEIGHT, height)
        left, top = (width - scale_width) // 2, (height - scale_height) // 2
        columns = [left + (2 * x + 1) * scale_width // (2 * WIDTH) for x in range(WIDTH)]
        rows = [top + (2 * y + 1) * scale_height // (2 * HEIGHT) for y in range(HEIGHT)]
        until = time.monotonic() + within
        while time.monotonic() < until:
            shown_width, shown_height, rgba = self.canvas()
            if (shown_width, shown_height) != size:
                continue
            rgb = bytearray()
            for row in rows:
                line = rgba[(row * width) * 4:(row * width + width) * 4]
                for column in columns:
                    rgb += line[column * 4:column * 4 + 3]
            found = self.frames.phase_of(bytes(rgb))
            if found is not None:
                return found
        return None

    def test_3m_a_screen_turned_in_full_screen_is_followed(self):
        # A phone turned while full screen: the canvas takes the screen's new
        # shape, playing or paused, the frame scaled exactly onto it.
        self.open()
        for paused in (False, True):
            with self.subTest(paused=paused):
                if paused:
                    self.driver.find_element(By.ID, 'play').click()
                self.driver.find_element(By.ID, 'fullscreen').click()
                time.sleep(0.5)
                try:
                    for width, height in ((700, 1100), (1100, 700)):  # each frame pixel one or more
                        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
                        time.sleep(0.5)
                        self.assertIsNotNone(self.scaled_frame((width, height)),
                                             f'no frame on a {width}x{height} canvas')
                finally:
                    self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
                    self.driver.execute_script('return document.exitFullscreen();')
        self.open()

    def test_3g_paused_full_screen_shows_the_frame_and_a_click_plays(self):
        # Paused, the canvas resized for full screen and back is drawn again,
        # never left black; in full screen a click plays and pauses, and the
        # state shows for a moment.
        self.open()
        self.driver.find_element(By.ID, 'play').click()
        paused = self.shown_phase()
        self.assertEqual(self.assert_full_screen_shows_the_frame(), paused, 'the paused frame, full screen')
        self.assertEqual(self.shown_phase(), paused, 'the paused frame, back')
        self.driver.find_element(By.ID, 'fullscreen').click()
        time.sleep(0.5)
        self.driver.find_element(By.ID, 'stage').click()
        state = self.driver.execute_script(
            'const s = document.getElementById("state"); return [s.textContent, s.classList.contains("shown")];')
        self.assertEqual(state, ['Playing', True])
        self.driver.execute_script('return document.exitFullscreen();')
        self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Pause')
        self.assertFalse(self.still(), 'the click in full screen did not play it')

    def frames_put(self, seconds):
        """How many frames the page put on its canvas, a second, over that long."""
        self.driver.execute_script("""
            if (!window.framesPut) {
                window.framesPut = 0;
                const put = CanvasRenderingContext2D.prototype.putImageData;
                CanvasRenderingContext2D.prototype.putImageData =
                    function () { ++window.framesPut; return put.apply(this, arguments); };
            }""")
        before = self.driver.execute_script('return window.framesPut;')
        time.sleep(seconds)
        return (self.driver.execute_script('return window.framesPut;') - before) / seconds

    def open(self, query=''):
        self.driver.get(page.page_address(self.server) + query)
        self.assertIsNotNone(self.shown_phase(), 'no exact frame')

    def test_3a_pace_is_the_displays_unless_asked(self):
        # Headless Chromium gives its animation frames 60 times a second.
        self.assertAlmostEqual(self.frames_put(2), 60, delta=6, msg='one frame an animation frame')
        self.open('?fps=30')
        self.assertAlmostEqual(self.frames_put(2), 30, delta=3, msg='?fps=30')
        self.open('?fps=0')
        self.assertGreater(self.frames_put(2), 150, '?fps=0, unpaced')
        self.open()

    def test_3b_every_screen_shows_the_frame_whole_and_crisp(self):
        # A phone's width filled, each screen pixel the frame pixel nearest;
        # elsewhere whole device pixels.
        for width, height, ratio, mobile, device_pixels in ((390, 844, 3, True, 358 * 3), (320, 568, 1, True, None),
                                                            (1280, 800, 1, False, 601)):
            with self.subTest(f'{width}x{height} at {ratio}'):
                self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': mobile})
                self.open()
                box, scroll_width, inner_width, rendering = self.driver.execute_script("""
                    const canvas = document.getElementById('tarnwave');
                    const box = canvas.getBoundingClientRect();
                    return [[box.left, box.top, box.width, box.height], document.documentElement.scrollWidth,
                            innerWidth, getComputedStyle(canvas).imageRendering];""")
                left, top, shown_width, shown_height = box
                self.assertGreaterEqual(left, 0)
                self.assertLessEqual(left + shown_width, inner_width, 'cut off at the side')
                self.assertLessEqual(scroll_width, inner_width, 'scrolls sideways')
                self.assertAlmostEqual(shown_width / shown_height, WIDTH / HEIGHT, delta=0.01)
                self.assertEqual(rendering, 'pixelated')
                # Buttons a finger can press, and the keys said beside them.
                sizes = self.driver.execute_script(
                    "return [...document.querySelectorAll('button')].map(b => [b.offsetWidth, b.offsetHeight]);")
                for button_width, button_height in sizes:
                    self.assertGreaterEqual(min(button_width, button_height), 44, 'a touch target under 44 px')
                self.assertIn('Space or K', self.driver.find_element(By.ID, 'keys').text)
                if device_pixels:
                    self.assertAlmostEqual(shown_width * ratio, device_pixels, delta=0.5, msg='in device pixels')
                else:
                    self.assertLess(shown_width * ratio, WIDTH, 'scaled down to fit')
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        self.open()

    def still(self):
        """Whether the picture stays as it is for half a second."""
        before = self.shown_phase()
        time.sleep(0.5)
        return before is not None and self.shown_phase() == before

    def test_3c_pause_and_play_by_button_space_and_k(self):
        button = self.driver.find_element(By.ID, 'play')
        self.assertEqual(button.text, 'Pause')
        button.click()
        self.assertEqual(button.text, 'Play')
        self.assertTrue(self.still(), 'paused, yet it moves')
        body = self.driver.find_element(By.TAG_NAME, 'body')
        for key in (' ', 'k'):
            with self.subTest(key=key):
                body.send_keys(key)
                self.assertEqual(button.text, 'Pause')
                self.assertFalse(self.still(), 'playing, yet still')
                body.send_keys(key)
                self.assertEqual(button.text, 'Play')
                self.assertTrue(self.still(), 'paused, yet it moves')
        button.click()
        self.assertFalse(self.still())
        # The buttons are reached from the keyboard, one after the other,
        # from a page just opened, and Space on Pause presses it.
        self.open()
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'play')
        ActionChains(self.driver).send_keys(' ').perform()
        self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Play', 'Space on the button, once')
        ActionChains(self.driver).send_keys(' ').perform()
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'fullscreen')

    def test_3d_less_motion_starts_paused_on_a_still_frame(self):
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
            'features': [{'name': 'prefers-reduced-motion', 'value': 'reduce'}]})
        self.open()
        self.assertTrue(self.still(), 'it moves')
        button = self.driver.find_element(By.ID, 'play')
        self.assertEqual(button.text, 'Play')
        button.click()
        self.assertFalse(self.still(), 'Play did not start it')
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})
        self.open()

    def test_3e_axe_finds_nothing_wrong(self):
        canvas = self.driver.find_element(By.ID, 'tarnwave')
        self.assertEqual(canvas.get_attribute('role'), 'img')
        self.assertTrue(canvas.get_attribute('aria-label'))
        with open(self.axe, encoding='utf-8') as script:
            self.driver.execute_script(script.read())
        result = self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1]; axe.run().then(done, e => done({error: String(e)}));')
        self.assertNotIn('error', result)
        self.assertEqual([violation['id'] for violation in result['violations']], [])

    def says(self, address, within=10.0):
        """What the page says went wrong, and whether its buttons stay usable."""
        self.driver.get(address)
        until = time.monotonic() + within
        while time.monotonic() < until:
            text, usable = self.driver.execute_script("""
                const shown = document.getElementById('error');
                return [shown.hidden ? '' : shown.textContent,
                        [...document.querySelectorAll('button')].some(b => !b.disabled)];""")
            if text:
                return text, usable
            time.sleep(0.05)
        return '', True

    def test_3f_what_keeps_it_from_running_is_said(self):
        site = self.folder
        # Served without its .wasm.
        text, usable = self.says_of_a_copy(lambda copy: os.remove(os.path.join(copy, 'tarnwave.wasm')))
        self.assertIn('The server answered 404', text)
        self.assertIn('tarnwave.wasm', text)
        self.assertFalse(usable, 'buttons still usable')
        self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Not running')
        # Served with a .wasm cut short.
        text, usable = self.says_of_a_copy(lambda copy: os.truncate(
            os.path.join(copy, 'tarnwave.wasm'), os.path.getsize(os.path.join(copy, 'tarnwave.wasm')) // 2))
        self.assertIn('tarnwave.wasm is damaged', text)
        self.assertFalse(usable)
        # Opened from a file.
        text, usable = self.says('file://' + os.path.abspath(os.path.join(site, 'index.html')))
        self.assertIn('python3 -m http.server 8000', text)
        self.assertFalse(usable)
        # A browser without WebAssembly.
        script = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                             {'source': 'delete window.WebAssembly;'})
        text, usable = self.says(page.page_address(self.server))
        self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': script['identifier']})
        self.assertIn('runs no WebAssembly', text)
        self.assertFalse(usable)
        # An error the engine raises, as the host reports one.
        self.open()
        self.driver.execute_script("Module.tarnwaveFail('Tarnwave stopped: Subscript out of range');")
        text, usable = self.says_now()
        self.assertEqual(text, 'Tarnwave stopped: Subscript out of range')
        self.assertFalse(usable)
        # An abort, in Emscripten's words less its advice to developers.
        self.open()
        self.driver.execute_script("Module.onAbort('Aborted(OOM). Build with -s ASSERTIONS=1 for more info.');")
        self.assertEqual(self.says_now()[0], 'Tarnwave stopped: OOM. Reloading the page starts it again.')
        self.open()
        self.driver.get_log('browser')  # the failures' own console lines are theirs

    def says_of_a_copy(self, spoil):
        """What the page says served from a copy of the site that spoil(folder) spoiled."""
        with tempfile.TemporaryDirectory() as copy:
            copy_site(self.folder, copy)
            spoil(copy)
            server = self.serve(copy)
            try:
                return self.says(page.page_address(server))
            finally:
                server.shutdown()
                server.server_close()

    def says_now(self):
        return self.driver.execute_script("""
            const shown = document.getElementById('error');
            return [shown.hidden ? '' : shown.textContent,
                    [...document.querySelectorAll('button')].some(b => !b.disabled)];""")

    def test_3h_a_strict_policy_lets_it_run(self):
        # No script or style inline, so a deployment's standard policy runs it.
        with open(os.path.join(self.folder, 'index.html'), encoding='utf-8') as source:
            html = source.read()
        self.assertNotIn('<style', html)
        self.assertNotIn(' style=', html)
        self.assertEqual(html.count('<script'), html.count('<script src='), 'an inline script')
        policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
        server = self.serve(self.folder, {'Content-Security-Policy': policy})
        try:
            self.driver.get(page.page_address(server))
            self.assertIsNotNone(self.shown_phase(), 'no exact frame under ' + policy)
            self.assertTrue(self.driver.execute_script('return document.getElementById("needs-script").hidden;'))
            # Where a policy still blocks the script, the page says so without it.
            blocking = self.serve(self.folder, {'Content-Security-Policy': "default-src 'none'; style-src 'self'"})
            try:
                self.driver.get(page.page_address(blocking))
                time.sleep(0.5)
                self.assertIn('needs JavaScript and WebAssembly',
                              self.driver.find_element(By.ID, 'needs-script').text)
            finally:
                blocking.shutdown()
                blocking.server_close()
        finally:
            server.shutdown()
            server.server_close()
        self.open()
        self.driver.get_log('browser')  # the blocked policy's own console lines are its own

    def test_3i_a_bad_fps_and_a_change_of_motion_are_followed_on_the_page(self):
        self.open('?fps=fast')
        self.assertIn('?fps takes a whole number', self.driver.find_element(By.ID, 'status').text)
        self.open()
        self.assertEqual(self.driver.find_element(By.ID, 'status').text, '')
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {
            'features': [{'name': 'prefers-reduced-motion', 'value': 'reduce'}]})
        time.sleep(0.3)
        self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Play', 'less motion asked: paused')
        self.assertTrue(self.still())
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})
        time.sleep(0.3)
        self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Pause')
        self.driver.get_log('browser')  # the bad ?fps's warning is its own

    def test_4_the_console_shows_no_error(self):
        errors = [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']
        self.assertEqual(errors, [])

    def test_5_leaving_the_page_for_good_unloads_the_window(self):
        # What the browser sends a page it is about to discard; the window
        # unloads and the loop ends, so the picture stops where it was.
        self.assertIsNotNone(self.shown_phase())
        self.driver.execute_script("dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));")
        time.sleep(0.5)
        stopped = self.shown_phase()
        time.sleep(0.5)
        self.assertEqual(self.shown_phase(), stopped, 'still animating after the page went')
        errors = [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']
        self.assertEqual(errors, [], 'the unload raised errors')


    def test_6_offline_installable_and_each_build_its_own_cache(self):
        # On a server of its own, an origin of its own for the worker.
        with tempfile.TemporaryDirectory() as copy:
            copy_site(self.folder, copy)
            server = self.serve(copy)
            address = page.page_address(server)
            try:
                self.driver.get(address)
                self.assertIsNotNone(self.shown_phase())
                kept = self.cache_names(lambda names: len(names) == 1)
                self.assertEqual(len(kept), 1, 'no cache of the site')
                files = self.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    caches.open(arguments[0]).then(c => c.keys()).then(k => done(k.map(r => r.url)));""", kept[0])
                for name in ('index.html', 'tarnwave.js', 'tarnwave.wasm', 'tarnwave-page.js', 'icons/512.png'):
                    self.assertTrue(any(url.endswith('/' + name) for url in files), name + ' not kept')
                errors = self.driver.execute_cdp_cmd('Page.getInstallabilityErrors', {})
                self.assertEqual(errors.get('installabilityErrors'), [])
                sizes = self.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    fetch('tarnwave.webmanifest').then(r => r.json()).then(m => done(m.icons.map(i => i.sizes)));""")
                for size in (16, 32, 48, 64, 128, 192, 256, 512):
                    self.assertIn(f'{size}x{size}', sizes)
                # Offline: the server gone, a reload still runs it.
                server.shutdown()
                server.server_close()
                self.driver.refresh()
                self.assertIsNotNone(self.shown_phase(), 'offline, no exact frame')
                # A new build, its worker other bytes: once no page of the old
                # one is open, its cache alone is kept.
                server = page.serve(copy, port=server.server_address[1])
                worker = os.path.join(copy, 'tarnwave-service-worker.js')
                with open(worker, encoding='utf-8') as opened:
                    text = opened.read()
                with open(worker, 'w', encoding='utf-8') as opened:
                    opened.write(text.replace(kept[0], 'tarnwave-nextbuild0000000'))
                for _ in range(3):
                    self.driver.get('about:blank')
                    self.driver.get(address)
                    self.assertIsNotNone(self.shown_phase())
                    if self.cache_names(lambda names: names == ['tarnwave-nextbuild0000000'], within=5):
                        break
                self.assertEqual(self.cache_names(lambda names: True), ['tarnwave-nextbuild0000000'])
            finally:
                server.shutdown()
                server.server_close()
        self.open()

    def cache_names(self, wanted, within=10.0):
        """The page's cache names, once they are as wanted (or the time is up)."""
        until = time.monotonic() + within
        names = []
        while time.monotonic() < until:
            names = self.driver.execute_async_script(
                'const done = arguments[arguments.length - 1]; caches.keys().then(done, () => done([]));')
            if wanted(names):
                return names
            time.sleep(0.2)
        return names if wanted(names) else []

    def test_3k_crisp_in_device_pixels_as_a_screen_of_that_scale_paints_them(self):
        # Chromium made to paint at 2x and 3x as such screens do (DevTools'
        # emulation would blend pixels at its seams), its screenshots in
        # device pixels. A laptop: whole squares a frame pixel, each one
        # colour, making an exact frame. A phone, the width filled: every
        # pixel a colour of the frame, none blended.
        from PIL import Image
        for ratio, size, whole in ((2, (1280, 1024), True), (3, (390, 844), False)):
            with self.subTest(f'{size[0]}x{size[1]} at {ratio}x'):
                driver = page.browser(f'--force-device-scale-factor={ratio}')
                try:
                    driver.set_window_size(*size)
                    driver.get(page.page_address(self.server))
                    until = time.monotonic() + 10
                    while driver.find_element(By.ID, 'play').text != 'Pause' and time.monotonic() < until:
                        time.sleep(0.05)
                    time.sleep(0.3)
                    driver.find_element(By.ID, 'play').click()
                    time.sleep(2)  # the state said over the picture gone again
                    box, room = driver.execute_script("""
                        const b = document.getElementById('tarnwave').getBoundingClientRect();
                        return [[b.left, b.top, b.width, b.height], document.documentElement.clientWidth - 32];""")
                    _, _, frame_data = driver.execute_script(READ_CANVAS)
                    frame_rgb = rgb_of(base64.b64decode(frame_data))
                    self.assertIsNotNone(self.frames.phase_of(frame_rgb), 'no exact frame on the canvas')
                    shot = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert('RGB')
                finally:
                    driver.quit()
                # Layout keeps 1/64 of a CSS pixel, and painting snaps to the device's.
                left, top, shown_width, shown_height = (v * ratio for v in box)
                for at in (left, top):
                    self.assertLessEqual(abs(at - round(at)), ratio / 64, 'not on whole device pixels')
                left, top, shown_width, shown_height = (round(v) for v in (left, top, shown_width, shown_height))
                pixels = shot.load()
                if whole:
                    scale = shown_width // WIDTH
                    self.assertEqual((shown_width, shown_height), (WIDTH * scale, HEIGHT * scale))
                    seen, blurred = bytearray(), 0
                    for y in range(HEIGHT):
                        for x in range(WIDTH):
                            colour = pixels[left + x * scale, top + y * scale]
                            seen += bytes(colour)
                            blurred += any(pixels[left + x * scale + dx, top + y * scale + dy] != colour
                                           for dx in range(scale) for dy in range(scale))
                    self.assertEqual(blurred, 0, 'squares of more than one colour')
                    self.assertEqual(bytes(seen), frame_rgb, 'the screen is not the canvas\'s frame')
                else:
                    self.assertGreaterEqual(shown_width, 0.9 * room * ratio, 'less than 90% of the width')
                    colours = {frame_rgb[i:i + 3] for i in range(0, len(frame_rgb), 3)}
                    blended = sum(bytes(pixels[x, y]) not in colours
                                  for y in range(top, top + shown_height) for x in range(left, left + shown_width))
                    self.assertEqual(blended, 0, 'pixels of colours the frame does not have')

    def test_3l_while_it_loads_it_says_so_and_fetches_the_wasm_at_once(self):
        server = self.serve(self.folder, delays={'tarnwave.js': 1.5})
        # The page as it stands half a second in, seen by the page itself:
        # the driver waits for the load, tarnwave.js's included.
        look = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            setTimeout(() => {
                const play = document.getElementById('play');
                window.seenEarly = [[play.textContent, play.disabled], document.getElementById('status').textContent];
            }, 500);"""})
        try:
            self.driver.get(page.page_address(server))
            button, loading = self.driver.execute_script('return window.seenEarly;')
            self.assertEqual(button, ['Loading…', True])
            self.assertEqual(loading, 'Loading Tarnwave…')
            self.assertIsNotNone(self.shown_phase(), 'no frame once loaded')
            started, js_done = self.driver.execute_script("""
                const entry = name => performance.getEntriesByType('resource').find(e => e.name.endsWith('/' + name));
                return [entry('tarnwave.wasm').startTime, entry('tarnwave.js').responseEnd];""")
            self.assertLess(started, js_done, 'the .wasm asked for only once tarnwave.js had come')
            self.assertEqual(self.driver.find_element(By.ID, 'status').text, '')
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': look['identifier']})
            server.shutdown()
            server.server_close()
        self.open()

    def test_3j_share_cards_name_it_without_a_made_up_address(self):
        tags = self.driver.execute_script("""
            return [...document.querySelectorAll('meta[property^="og:"], meta[name^="twitter:"]')]
                .map(m => [m.getAttribute('property') || m.getAttribute('name'), m.content]);""")
        names = [name for name, _ in tags]
        for name in ('og:title', 'og:description', 'og:type', 'twitter:title', 'twitter:description'):
            self.assertIn(name, names)
        self.assertNotIn('og:image', names, 'an image address with no published address to make it from')


if __name__ == '__main__':
    Page.folder, renderer, Page.axe = sys.argv[1], sys.argv[2], sys.argv[3]
    Page.frames = Frames(renderer)
    unittest.main(argv=[sys.argv[0], '-v'])
