"""The page's picture in space: full screen and back, playing or paused, a
turned screen followed, and the frame whole and crisp on phones, laptops
and screens of 2x and 3x."""
import base64
import io
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import page
from browser_page import HEIGHT, READ_CANVAS, WIDTH, rgb_of


class Screens:
    """Tests of the page's PageCase, mixed into it."""

    def test_3_full_screen_scales_the_frame_and_comes_back(self):
        self.assert_full_screen_shows_the_frame()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute('id'), 'fullscreen',
                         'the focus back on Full screen')
        # There, Space and K still pause and play, as the page says, and
        # Enter goes full screen again.
        for key in (' ', 'k'):
            with self.subTest(key=key):
                ActionChains(self.driver).send_keys(key).perform()
                self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Play')
                self.assertFalse(self.driver.execute_script('return document.fullscreenElement !== null;'))
                ActionChains(self.driver).send_keys(key).perform()
                self.assertEqual(self.driver.find_element(By.ID, 'play').text, 'Pause')
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertTrue(self.driver.execute_script('return document.fullscreenElement !== null;'), 'Enter')
        self.driver.execute_script('return document.exitFullscreen();')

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

    def test_3n_full_screen_keeps_the_frames_proportion_on_every_screen_shape(self):
        # Seen in screenshots: the picture's box the largest exact fit of the
        # frame, centred, black around it, playing and paused, on a laptop,
        # a phone either way up and a tall screen, and again once the phone
        # turns; back on the page, the picture where it was.
        from PIL import Image
        shapes = ((1280, 744), (390, 844), (844, 390), (700, 1100))
        try:
            for paused in (False, True):
                for width, height in shapes:
                    with self.subTest(f'{width}x{height}', paused=paused):
                        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
                        self.open()
                        if paused:
                            self.driver.find_element(By.ID, 'play').click()
                            time.sleep(2)  # the state said over the picture gone again
                        held = self.shown_phase() if paused else None
                        windowed = self.canvas_box()
                        self.driver.find_element(By.ID, 'fullscreen').click()
                        for shape in ((width, height), (height, width)):
                            if shape != (width, height):
                                self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                                    'width': shape[0], 'height': shape[1], 'deviceScaleFactor': 1, 'mobile': False})
                            box, phase, shot = self.picture_in_full_screen(shape, Image)
                            fit = self.largest_fit(shape)
                            self.assertEqual(box, fit, f'the picture\'s box on a {shape[0]}x{shape[1]} screen')
                            if fit[2] >= WIDTH:
                                self.assertIsNotNone(phase, 'not an exact frame')
                                if paused:
                                    self.assertEqual(phase, held, 'the paused frame')
                            elif paused:
                                # Smaller than the frame: the screen is the canvas, pixel for pixel.
                                _, _, rgba = self.canvas()
                                self.assertEqual(shot.tobytes(), rgb_of(rgba), 'the screen is not the canvas')
                        self.driver.execute_script('return document.exitFullscreen();')
                        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                            'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
                        until = time.monotonic() + 5
                        while self.canvas_box() != windowed and time.monotonic() < until:
                            time.sleep(0.05)
                        self.assertEqual(self.canvas_box(), windowed, 'back on the page, moved')
        finally:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        self.open()

    def canvas_box(self):
        return self.driver.execute_script("""
            const b = document.getElementById('tarnwave').getBoundingClientRect();
            return [b.left, b.top, b.width, b.height];""")

    @staticmethod
    def largest_fit(shape):
        """The frame's largest fit on a screen, centred: left, top, width, height."""
        width, height = shape
        fit_width, fit_height = (width, width * HEIGHT // WIDTH) if width * HEIGHT <= height * WIDTH \
            else (height * WIDTH // HEIGHT, height)
        return (width - fit_width) // 2, (height - fit_height) // 2, fit_width, fit_height

    def picture_in_full_screen(self, shape, image, within=10.0):
        """The picture's box in a screenshot of the screen (every frame has
        colour on each edge, black is around it) and the phase of the frame
        it shows, read at the centre of each frame pixel's square (where the
        frame is no smaller than that), and the screenshot."""
        until = time.monotonic() + within
        box, phase, shot = None, None, None
        while time.monotonic() < until:
            shot = image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert('RGB')
            if shot.size != shape or not self.driver.execute_script('return document.fullscreenElement !== null;'):
                time.sleep(0.1)
                continue
            bounds = shot.getbbox()
            box = bounds and (bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1])
            left, top, width, height = self.largest_fit(shape)
            pixels = shot.load()
            rgb = bytearray()
            for y in range(HEIGHT):
                for x in range(WIDTH):
                    rgb += bytes(pixels[left + (2 * x + 1) * width // (2 * WIDTH),
                                        top + (2 * y + 1) * height // (2 * HEIGHT)])
            phase = self.frames.phase_of(bytes(rgb))
            if box == (left, top, width, height) and (phase is not None or width < WIDTH):
                break
            time.sleep(0.1)
        return box, phase, shot
