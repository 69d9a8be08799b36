#!/usr/bin/python3
"""Tarnwave's page in a real browser: headless Chromium driven by Selenium.

The canvas holds an exact frame (read back and matched against the 723 that
tarnwave-render computes natively), the picture advances, an input made
while it animates is handled within 100 ms, full screen scales the frame to
the screen, the console shows no error, and leaving the page for good
unloads the window.

    browser_test.py BUILD-WEB-FOLDER TARNWAVE-RENDER
"""
import base64
import hashlib
import subprocess
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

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


def rgb_of(rgba):
    rgb = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    return bytes(rgb)


class Page(unittest.TestCase):
    folder = None
    frames = None

    @classmethod
    def setUpClass(cls):
        cls.server = page.serve(cls.folder)
        cls.driver = page.browser()
        cls.driver.get(page.page_address(cls.server))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()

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
        self.driver.find_element(By.ID, 'fullscreen').click()
        until = time.monotonic() + 10
        size = (WIDTH, HEIGHT)
        while size == (WIDTH, HEIGHT) and time.monotonic() < until:
            time.sleep(0.05)
            size = tuple(self.driver.execute_script(
                'const c = document.getElementById("tarnwave"); return [c.width, c.height];'))
        self.assertNotEqual(size, (WIDTH, HEIGHT), 'the canvas did not go full screen')
        width, height = size
        # The largest scale that fits, aspect kept, centred; each screen pixel
        # the frame pixel under its centre.
        scale_width, scale_height = (width, width * HEIGHT // WIDTH) if width * HEIGHT <= height * WIDTH \
            else (height * WIDTH // HEIGHT, height)
        left, top = (width - scale_width) // 2, (height - scale_height) // 2
        columns = [left + (2 * x + 1) * scale_width // (2 * WIDTH) for x in range(WIDTH)]
        rows = [top + (2 * y + 1) * scale_height // (2 * HEIGHT) for y in range(HEIGHT)]
        found = None
        until = time.monotonic() + 10
        while found is None and time.monotonic() < until:
            shown_width, shown_height, rgba = self.canvas()
            if (shown_width, shown_height) != size:
                continue
            rgb = bytearray()
            for row in rows:
                line = rgba[(row * width) * 4:(row * width + width) * 4]
                for column in columns:
                    rgb += line[column * 4:column * 4 + 3]
            found = self.frames.phase_of(bytes(rgb))
        self.assertIsNotNone(found, f'no frame scaled exactly onto the {width}x{height} canvas')
        self.driver.execute_script('return document.exitFullscreen();')
        self.assertIsNotNone(self.shown_phase(), 'back from full screen, no exact frame')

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


if __name__ == '__main__':
    Page.folder, renderer = sys.argv[1], sys.argv[2]
    Page.frames = Frames(renderer)
    unittest.main(argv=[sys.argv[0], '-v'])
