"""The page's picture in time: exact frames that advance, its pace, input
handled while it animates, Pause and Play, and less motion followed."""
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


class Motion:
    """Tests of the page's PageCase, mixed into it."""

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

    def test_3a_pace_is_the_displays_unless_asked(self):
        # Headless Chromium gives its animation frames 60 times a second.
        self.assertAlmostEqual(self.frames_put(2), 60, delta=6, msg='one frame an animation frame')
        self.open('?fps=30')
        self.assertAlmostEqual(self.frames_put(2), 30, delta=3, msg='?fps=30')
        self.open('?fps=0')
        self.assertGreater(self.frames_put(2), 150, '?fps=0, unpaced')
        self.open()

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
