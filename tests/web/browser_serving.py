"""The page as it is served: what keeps it from running said on the page,
a strict content security policy, loading said and the .wasm fetched at
once, leaving the page for good, and offline from its build's own cache."""
import hashlib
import os
import tempfile
import time

from selenium.webdriver.common.by import By

import page
from browser_page import build_again, copy_site


class Serving:
    """Tests of the page's PageCase, mixed into it."""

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
                line = self.driver.find_element(By.ID, 'needs-script')
                until = time.monotonic() + 10
                while not line.is_displayed() and time.monotonic() < until:
                    time.sleep(0.1)
                self.assertIn('needs JavaScript and WebAssembly', line.text)
            finally:
                blocking.shutdown()
                blocking.server_close()
        finally:
            server.shutdown()
            server.server_close()
        self.open()
        self.driver.get_log('browser')  # the blocked policy's own console lines are its own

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
                # A new build: once no page of the old one is open, its cache
                # alone is kept.
                server = page.serve(copy, port=server.server_address[1])
                build = build_again(copy, mark='next')
                wanted = [f"tarnwave {address.replace('index.html', '')} {build}"]
                # The waiting worker takes over once the page has gone, which
                # a visit begun at once may beat: so a few visits, a moment apart.
                for _ in range(5):
                    self.driver.get('about:blank')
                    time.sleep(0.5)
                    self.driver.get(address)
                    self.assertIsNotNone(self.shown_phase())
                    if self.cache_names(lambda names: names == wanted, within=5):
                        break
                self.assertEqual(self.cache_names(lambda names: True), wanted)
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

    def test_3o_first_paint_is_the_loading_line_and_nothing_moves(self):
        # The page's script slow to come: what shows meanwhile is the loading
        # line, not the one for a browser that runs no script, and nothing
        # moves as the lines come and go.
        server = self.serve(self.folder, delays={'tarnwave-page.js': 1.5, 'tarnwave.js': 1})
        look = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            window.shifts = 0;
            window.moved = [];
            new PerformanceObserver(list => list.getEntries().forEach(shift => {
                window.shifts += shift.value;
                window.moved.push(...shift.sources.map(s => s.node && (s.node.id || s.node.className || s.node.nodeName)));
            }))
                .observe({type: 'layout-shift', buffered: true});
            setTimeout(() => {
                const seen = id => document.getElementById(id).checkVisibility({visibilityProperty: true});
                window.seenEarly = [seen('status') && document.getElementById('status').textContent,
                                    seen('needs-script')];
            }, 700);"""})
        try:
            self.driver.get(page.page_address(server))
            self.assertIsNotNone(self.shown_phase(), 'no frame once loaded')
            time.sleep(0.5)
            self.assertEqual(self.driver.execute_script('return window.seenEarly;'), ['Loading Tarnwave…', False])
            self.assertEqual(self.driver.execute_script('return window.shifts;'), 0,
                             f"moved: {self.driver.execute_script('return window.moved;')}")
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': look['identifier']})
            server.shutdown()
            server.server_close()
        # Scripts off in the browser: said at once, and no loading line.
        self.driver.execute_cdp_cmd('Emulation.setScriptExecutionDisabled', {'value': True})
        try:
            self.driver.get(page.page_address(self.server))
            text = self.driver.find_element(By.TAG_NAME, 'body').text
        finally:
            self.driver.execute_cdp_cmd('Emulation.setScriptExecutionDisabled', {'value': False})
        self.assertIn('does not run JavaScript here', text)
        self.assertNotIn('Loading Tarnwave', text)
        self.open()

    def test_3p_embedded_without_leave_full_screen_says_why_not(self):
        # In another site's frame without allow="fullscreen", and with it.
        with tempfile.TemporaryDirectory() as other:
            address = page.page_address(self.server)
            for name, allow in (('embedded.html', ''), ('allowed.html', ' allow="fullscreen"')):
                with open(os.path.join(other, name), 'w', encoding='utf-8') as embedding:
                    embedding.write(f'<!DOCTYPE html><title>Embedded</title><link rel="icon" href="data:,">'
                                    f'<iframe src="{address}"{allow}></iframe>')
            server = self.serve(other)
            try:
                for name, enabled in (('embedded.html', False), ('allowed.html', True)):
                    with self.subTest(name):
                        self.driver.get(page.page_address(server).replace('index.html', name))
                        self.driver.switch_to.frame(self.driver.find_element(By.TAG_NAME, 'iframe'))
                        until = time.monotonic() + 10
                        while self.driver.find_element(By.ID, 'play').text != 'Pause' and time.monotonic() < until:
                            time.sleep(0.05)
                        button = self.driver.find_element(By.ID, 'fullscreen')
                        self.assertEqual(button.is_enabled(), enabled)
                        keys = self.driver.find_element(By.ID, 'keys').text
                        self.assertEqual('Full screen is not allowed' in keys, not enabled, keys)
                        self.driver.switch_to.default_content()
            finally:
                server.shutdown()
                server.server_close()
        self.open()

    def test_3q_no_file_of_the_site_is_another_byte_for_byte(self):
        seen = {}
        for folder, _, names in os.walk(self.folder):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, 'rb') as opened:
                    seen.setdefault(hashlib.sha256(opened.read()).hexdigest(), []).append(
                        os.path.relpath(path, self.folder))
        self.assertEqual([names for names in seen.values() if len(names) > 1], [])
