"""What the browser tests share: the frames to know the canvas's by, the
page served and open in headless Chromium, and the canvas read back."""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import time
import unittest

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


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'platform', 'web')


def build_again(site, mark=None):
    """The site's worker and page's build name made again, as the build
    makes them; with a mark, a new build first, its page script setting
    window.tarnwaveMark. The new build's name."""
    if mark:
        with open(os.path.join(site, 'tarnwave-page.js'), 'a', encoding='utf-8') as script:
            script.write(f"\nwindow.tarnwaveMark = '{mark}';\n")
    subprocess.run(['cmake', f'-DSITE={site}', f"-DTEMPLATE={os.path.join(SOURCE, 'tarnwave-service-worker.js.in')}",
                    '-P', os.path.join(SOURCE, 'ServiceWorker.cmake')], check=True)
    with open(os.path.join(site, 'tarnwave-service-worker.js'), encoding='utf-8') as worker:
        return re.search(r"const BUILD = '([0-9a-f]+)'", worker.read()).group(1)


def rgb_of(rgba):
    rgb = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    return bytes(rgb)


class PageCase(unittest.TestCase):
    """One browser on the page for the whole run: the tests go in the order
    of their names, each leaving the page open and animating."""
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

    def open(self, query=''):
        self.driver.get(page.page_address(self.server) + query)
        self.assertIsNotNone(self.shown_phase(), 'no exact frame')

    def still(self):
        """Whether the picture stays as it is for half a second."""
        before = self.shown_phase()
        time.sleep(0.5)
        return before is not None and self.shown_phase() == before
