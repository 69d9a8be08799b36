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
build's own cache and is installable. Full screen keeps the frame's
proportion, seen in screenshots; the first paint is the loading line and
nothing moves; embedded where it may not go full screen, the page says so.
Its service worker keeps only whole builds of the server's own, fetches a
damaged file again, offers a new build and takes it on the visitor's word,
lets an edit of the page reach returning visitors, lets go of a site that
drops it, keeps two copies of the site apart; every failure is said.

    browser_test.py SITE-FOLDER TARNWAVE-RENDER AXE-CORE-SCRIPT
"""
import sys
import unittest

from selenium.webdriver.common.by import By

import browser_motion
import browser_page
import browser_screens
import browser_serving
import browser_worker


class Page(browser_motion.Motion, browser_screens.Screens, browser_serving.Serving, browser_worker.Worker,
           browser_page.PageCase):
    """Each concern's tests in a module of its own, run as one class in the
    order of their names, in one browser."""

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

    def test_3j_share_cards_name_it_without_a_made_up_address(self):
        tags = self.driver.execute_script("""
            return [...document.querySelectorAll('meta[property^="og:"], meta[name^="twitter:"]')]
                .map(m => [m.getAttribute('property') || m.getAttribute('name'), m.content]);""")
        names = [name for name, _ in tags]
        for name in ('og:title', 'og:description', 'og:type', 'twitter:title', 'twitter:description'):
            self.assertIn(name, names)
        self.assertNotIn('og:image', names, 'an image address with no published address to make it from')

    def test_4_the_console_shows_no_error(self):
        errors = [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']
        self.assertEqual(errors, [])


if __name__ == '__main__':
    Page.folder, renderer, Page.axe = sys.argv[1], sys.argv[2], sys.argv[3]
    Page.frames = browser_page.Frames(renderer)
    # Any further arguments name the tests to run, as unittest takes them.
    unittest.main(argv=[sys.argv[0], '-v', *sys.argv[4:]])
