#!/usr/bin/python3
"""The loop's videos in a real browser: headless Chromium plays the WebM
tarnwave-render writes in a <video> element, served as any static server
would: its size and its duration are the loop's, the picture it shows
first is the first frame's, within the codec's loss, and it plays on. The MP4, each frame pixel
2x2 by default, is held to the same wherever this Chromium plays H.264, and so is one fitted to
1920x1080: the frame at the largest even scale, centred on black.

    video_test.py TARNWAVE-RENDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import page

WIDTH, HEIGHT, FPS, FRAMES = 240, 160, 50, 723
# 240x160 fitted to 1920x1080: 6x, as 8x would be too tall and 7 is odd.
FIT, FIT_FRAMES, FIT_SCALE, FIT_AT = (1920, 1080), 100, 6, (240, 60)

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tarnwave's loop</title></head>
<body><video id="loop" muted playsinline preload="auto"></video>
<canvas id="seen" width="%d" height="%d"></canvas></body></html>
""" % (WIDTH, HEIGHT)

# Loads a file into the video and waits for its first frame, saying what it got.
LOAD = """
const [name, done] = arguments;
const video = document.getElementById('loop');
video.onerror = () => done({error: video.error ? video.error.code : -1});
video.onloadeddata = () => done({width: video.videoWidth, height: video.videoHeight, duration: video.duration});
video.src = name;
"""

# Plays it for a while, then says how far it came.
PLAY = """
const done = arguments[0];
const video = document.getElementById('loop');
const from = video.currentTime;
video.play().then(() => setTimeout(() => { video.pause(); done({from, to: video.currentTime}); }, 1000),
                  error => done({error: String(error)}));
"""

# The picture the video shows now in the given part of it, as RGBA, through
# a canvas the frame's size.
PICTURE = """
const [x, y, width, height] = arguments;
const video = document.getElementById('loop');
const canvas = document.getElementById('seen');
const context = canvas.getContext('2d');
context.imageSmoothingEnabled = false;  // an enlarged video's pixel, its square of pixels the same, as one
context.drawImage(video, x, y, width, height, 0, 0, canvas.width, canvas.height);
return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);
"""

# The brightest channel of the video's pixels outside the given part.
AROUND = """
const [x, y, width, height] = arguments;
const video = document.getElementById('loop');
const all = document.createElement('canvas');
all.width = video.videoWidth;
all.height = video.videoHeight;
const context = all.getContext('2d');
context.drawImage(video, 0, 0);
const data = context.getImageData(0, 0, all.width, all.height).data;
let brightest = 0;
for (let row = 0; row < all.height; ++row)
  for (let column = 0; column < all.width; ++column) {
    if (column >= x && column < x + width && row >= y && row < y + height) continue;
    const at = 4 * (row * all.width + column);
    brightest = Math.max(brightest, data[at], data[at + 1], data[at + 2]);
  }
return brightest;
"""


class Videos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='tarnwave-video-')
        with open(os.path.join(cls.folder, 'index.html'), 'w') as out:
            out.write(PAGE)
        for name in ('loop.webm', 'loop.mp4'):
            subprocess.run([RENDER, '--size', f'{WIDTH}x{HEIGHT}', '--frames', f'1-{FRAMES}', '-o',
                            os.path.join(cls.folder, name)], check=True)
        subprocess.run([RENDER, '--size', f'{WIDTH}x{HEIGHT}', '--frames', f'1-{FIT_FRAMES}', '--fit',
                        f'{FIT[0]}x{FIT[1]}', '-o', os.path.join(cls.folder, 'fit.mp4')], check=True,
                       capture_output=True)
        # Frame 1 of the run, the video's first.
        cls.frame = subprocess.run([RENDER, '--size', f'{WIDTH}x{HEIGHT}', '--frames', '1-1', '--format', 'ppm',
                                    '-o', '-'], check=True, capture_output=True).stdout[-WIDTH * HEIGHT * 3:]
        cls.server = page.serve(cls.folder)
        cls.driver = page.browser('--autoplay-policy=no-user-gesture-required')
        cls.driver.set_script_timeout(30)
        cls.driver.get(page.page_address(cls.server))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.folder)

    def plays(self, name, size, frames=FRAMES, picture=None):
        """The mean error a channel of the first frame shown, of 255, in the
        part of the video that holds the picture (all of it unless given)."""
        loaded = self.driver.execute_async_script(LOAD, name)
        self.assertNotIn('error', loaded, f'{name} does not load')
        self.assertEqual((loaded['width'], loaded['height']), size)
        self.assertAlmostEqual(loaded['duration'], frames / FPS, delta=0.03)
        picture = picture or (0, 0, *size)
        rgba = self.driver.execute_script(PICTURE, *picture)
        if picture != (0, 0, *size):
            self.assertLessEqual(self.driver.execute_script(AROUND, *picture), 24, 'black around the picture')
        played = self.driver.execute_async_script(PLAY)
        self.assertNotIn('error', played)
        self.assertGreater(played['to'] - played['from'], 0.5, 'it plays on')
        error = sum(abs(rgba[4 * i + c] - self.frame[3 * i + c]) for i in range(WIDTH * HEIGHT) for c in range(3))
        return error / (WIDTH * HEIGHT * 3)

    def test_webm_plays_and_shows_the_frame(self):
        self.assertLess(self.plays('loop.webm', (WIDTH, HEIGHT)), 12, 'mean error a channel, of 255')

    def test_mp4_plays_where_this_browser_plays_h264(self):
        if not self.driver.execute_script("return document.createElement('video').canPlayType('video/mp4; codecs=\"avc1.640015\"')"):
            self.skipTest('this Chromium plays no H.264')
        # Each frame pixel 2x2 by default, which keeps H.264's colour: as close as the WebM.
        self.assertLess(self.plays('loop.mp4', (2 * WIDTH, 2 * HEIGHT)), 12, 'mean error a channel, of 255 (4:2:0, 2x2)')
        # Fitted to 1080p: whole even squares, so as close again.
        fitted = (*FIT_AT, FIT_SCALE * WIDTH, FIT_SCALE * HEIGHT)
        self.assertLess(self.plays('fit.mp4', FIT, FIT_FRAMES, fitted), 12, 'mean error a channel, of 255 (1080p)')


if __name__ == '__main__':
    RENDER = sys.argv.pop(1)
    unittest.main(verbosity=2)
