"""The page's service worker as a returning visitor's browser meets it: one
profile across visits, a server whose files change between them. Only whole
builds of the server's own are kept, a file found damaged is fetched again,
a new build is offered and taken on the visitor's word, an edit to the page
reaches those who come back, a site that drops its worker is no longer
served from the cache, and two copies of the site on one server keep their
caches apart."""
import os
import shutil
import tempfile
import time

from selenium.webdriver.common.by import By

import page
from browser_page import build_again, copy_site

# The page's caches, each with its files' addresses and sizes.
CACHES = """
const done = arguments[arguments.length - 1];
(async () => {
  const found = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    found[name] = {};
    for (const request of await cache.keys())
      found[name][request.url] = (await (await cache.match(request)).arrayBuffer()).byteLength;
  }
  return found;
})().then(done, error => done({error: String(error)}));
"""

# The worker in charge of this page's place, once it has settled: 'active',
# 'waiting' beside the active one, or 'none'.
REGISTRATION = """
const done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(r => done(
    !r ? 'none' : r.installing ? 'installing' : r.waiting ? 'waiting' : r.active ? r.active.state : 'none'),
    () => done('none'));
"""


class Worker:
    """Tests of the page's PageCase, mixed into it."""

    def until(self, script, wanted, within=15.0):
        """What script answers, once it answers as wanted (or the time is up)."""
        deadline = time.monotonic() + within
        while True:
            answer = self.driver.execute_async_script(script)
            if wanted(answer) or time.monotonic() > deadline:
                return answer
            time.sleep(0.2)

    def visit(self, address):
        """A visit, as after the tab was closed: its page gone first, for a
        moment, in which a waiting worker may take over."""
        self.driver.get('about:blank')
        time.sleep(0.5)
        self.driver.get(address)

    def settled(self, wanted='activated'):
        return self.until(REGISTRATION, lambda state: state == wanted)

    def site_of_long_ago(self, folder):
        """The site, its files last changed a year ago, so that a server
        sending Last-Modified alone lets the browser keep them a month."""
        os.makedirs(folder, exist_ok=True)
        copy_site(self.folder, folder)
        year_ago = time.time() - 365 * 86400
        for place, _, names in os.walk(folder):
            for name in names:
                os.utime(os.path.join(place, name), (year_ago, year_ago))

    def test_7a_only_a_whole_build_is_kept_and_a_damaged_one_fetched_again(self):
        with tempfile.TemporaryDirectory() as copy:
            self.site_of_long_ago(copy)
            wasm = os.path.join(copy, 'tarnwave.wasm')
            whole = os.path.getsize(wasm)
            shutil.copy(wasm, wasm + '.whole')
            os.truncate(wasm, 50000)
            server = self.serve(copy)
            address = page.page_address(server)
            try:
                # First visit while the server's .wasm is cut short: said,
                # fetched again to be sure, and no worker kept with it.
                text, _ = self.says(address)
                self.assertIn('tarnwave.wasm is damaged', text)
                self.assertIn('copy there is broken', text)
                self.assertNotIn('Reload', text)
                self.assertEqual(self.settled('none'), 'none', 'a worker installed with a damaged .wasm')
                self.assertEqual(self.driver.execute_async_script(CACHES), {})
                # The server's copy mended: the next visit runs and keeps it.
                os.replace(wasm + '.whole', wasm)
                self.visit(address)
                self.assertIsNotNone(self.shown_phase(), 'mended, no exact frame')
                self.assertEqual(self.settled(), 'activated')
                (name, files), = self.driver.execute_async_script(CACHES).items()
                self.assertEqual(files[address.replace('index.html', 'tarnwave.wasm')], whole)
                # Damaged where it is kept: found so, fetched again once, and
                # kept whole again.
                self.visit(address)
                self.assertIsNotNone(self.shown_phase())
                self.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    caches.open(arguments[0]).then(cache => cache.put(arguments[1],
                        new Response(new Uint8Array(50000), {headers: {'Content-Type': 'application/wasm'}})))
                        .then(done);""", name, address.replace('index.html', 'tarnwave.wasm'))
                self.visit(address)
                self.assertIsNotNone(self.shown_phase(), 'kept damaged, not fetched again')
                files = self.driver.execute_async_script(CACHES)[name]
                self.assertEqual(files[address.replace('index.html', 'tarnwave.wasm')], whole)
            finally:
                server.shutdown()
                server.server_close()
        self.open()
        self.driver.get_log('browser')  # the damaged .wasm's console lines are its own

    def test_7b_a_new_build_is_offered_and_taken_on_the_visitors_word(self):
        with tempfile.TemporaryDirectory() as copy:
            # Served as python3 -m http.server does: Last-Modified, no
            # Cache-Control, so the browser may keep its files a while.
            self.site_of_long_ago(copy)
            server = self.serve(copy)
            address = page.page_address(server)
            try:
                self.visit(address)
                self.assertEqual(self.settled(), 'activated')
                self.visit(address)
                self.assertIsNotNone(self.shown_phase())
                # A new build on the server while the page is open: reloaded,
                # the page is still all the old build, and offers the new.
                with open(os.path.join(copy, 'index.html'), encoding='utf-8') as opened:
                    text = opened.read()
                with open(os.path.join(copy, 'index.html'), 'w', encoding='utf-8') as opened:
                    opened.write(text.replace('<title>', '<meta name="made" content="next">\n<title>'))
                build = build_again(copy, mark='next')
                self.driver.refresh()
                self.assertIsNotNone(self.shown_phase())
                deadline = time.monotonic() + 15
                while not self.driver.find_elements(By.ID, 'update') and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertIn('A new version of Tarnwave is ready', self.driver.find_element(By.ID, 'update').text)
                self.assertEqual(self.old_or_new(), [None, None], 'the old build mixed with the new')
                # Taken in one tab: the page reloads once, all the new build,
                # its files the server's and not the browser's old copies;
                # another tab of the old build stays as it is and says so.
                first = self.driver.current_window_handle
                self.driver.switch_to.new_window('tab')
                self.driver.get(address)
                self.assertIsNotNone(self.shown_phase())
                other = self.driver.current_window_handle
                self.driver.switch_to.window(first)
                self.driver.find_element(By.ID, 'update-take').click()
                deadline = time.monotonic() + 15
                while self.old_or_new() != ['next', 'next'] and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(self.old_or_new(), ['next', 'next'])
                self.assertIsNotNone(self.shown_phase(), 'no exact frame in the new build')
                self.assertEqual(self.driver.execute_script('return performance.getEntriesByType("navigation")[0].type;'),
                                 'reload')
                kept = self.until(CACHES, lambda found: len(found) == 1)
                self.assertEqual(list(kept), [f"tarnwave {address.replace('index.html', '')} {build}"])
                self.driver.switch_to.window(other)
                self.assertIn('updated in another tab', self.driver.find_element(By.ID, 'update').text)
                self.assertEqual(self.old_or_new(), [None, None], 'the other tab mixed the builds')
                self.driver.close()
                self.driver.switch_to.window(first)
                # The page edited on the server, no new build: a returning
                # visitor sees the edit.
                with open(os.path.join(copy, 'index.html'), encoding='utf-8') as opened:
                    text = opened.read()
                with open(os.path.join(copy, 'index.html'), 'w', encoding='utf-8') as opened:
                    opened.write(text.replace('content="next"', 'content="edited"'))
                self.visit(address)
                self.assertIsNotNone(self.shown_phase())
                self.assertEqual(self.old_or_new()[0], 'edited', 'the edit did not reach a returning visitor')
                # The site no longer serves the worker: after the next visit
                # online, the site's copy is gone, and offline nothing is served.
                os.remove(os.path.join(copy, 'tarnwave-service-worker.js'))
                self.visit(address)
                self.assertEqual(self.until(CACHES, lambda found: found == {}), {}, 'its cache kept')
                self.driver.get('about:blank')
                server.shutdown()
                server.server_close()
                server = None
                self.driver.get(address)
                self.assertEqual(self.driver.find_elements(By.ID, 'tarnwave'), [], 'served from its cache')
            finally:
                if server:
                    server.shutdown()
                    server.server_close()
        self.open()
        self.driver.get_log('browser')  # the refused connection's lines are its own

    def old_or_new(self):
        """The page's own mark and its script's, as build_again and the edits
        left them: None where it is the first build's."""
        return self.driver.execute_script("""
            const made = document.querySelector('meta[name="made"]');
            return [made && made.content, window.tarnwaveMark || null];""")

    def test_7c_two_copies_on_one_server_keep_their_caches(self):
        with tempfile.TemporaryDirectory() as root:
            for place in ('a', 'b'):
                self.site_of_long_ago(os.path.join(root, place))
            server = self.serve(root)
            origin = page.page_address(server).replace('index.html', '')
            try:
                for place in ('a', 'b'):
                    self.visit(f'{origin}{place}/index.html')
                    self.assertEqual(self.settled(), 'activated', place)
                # A new build of b taken over b's old one: a's cache stays.
                build = build_again(os.path.join(root, 'b'), mark='next')
                taken = lambda found: len(found) == 2 and f'tarnwave {origin}b/ {build}' in found
                for _ in range(5):
                    self.visit(f'{origin}b/index.html')
                    self.assertIsNotNone(self.shown_phase())
                    if taken(self.until(CACHES, taken, within=5)):
                        break
                kept = self.driver.execute_async_script(CACHES)
                self.assertEqual(sorted(name.split(' ')[1] for name in kept), [f'{origin}a/', f'{origin}b/'])
                self.assertIn(f'tarnwave {origin}b/ {build}', kept)
                # Offline, a still runs from its own.
                server.shutdown()
                server.server_close()
                server = None
                self.visit(f'{origin}a/index.html')
                self.assertIsNotNone(self.shown_phase(), 'a offline, no exact frame')
            finally:
                if server:
                    server.shutdown()
                    server.server_close()
        self.open()
        self.driver.get_log('browser')

    def test_7d_every_failure_is_said_for_what_it_is(self):
        # Each served its own way; what the page says, within seconds.
        with tempfile.TemporaryDirectory() as copy:
            copy_site(self.folder, copy)
            with open(os.path.join(copy, 'tarnwave.js'), 'w', encoding='utf-8') as opened:
                opened.write('<!DOCTYPE html><html><title>Not found</title><p>Nothing here.</p></html>')
            cases = (
                ('a policy without wasm-unsafe-eval', self.folder,
                 {'headers': {'Content-Security-Policy': "default-src 'self'"}}, "'wasm-unsafe-eval'"),
                ('Trusted Types with no policy allowed', self.folder,
                 {'headers': {'Content-Security-Policy': "require-trusted-types-for 'script'; trusted-types 'none'"}},
                 'Trusted Types'),
                ('tarnwave.js answered with a page', copy, {'types': {'tarnwave.js': 'text/html'}}, 'text/html'),
                ('tarnwave.wasm that never comes', self.folder, {'delays': {'tarnwave.wasm': 30}},
                 'Still loading: tarnwave.wasm'),
            )
            for what, folder, serving, said in cases:
                with self.subTest(what):
                    server = self.serve(folder, **serving)
                    try:
                        self.driver.get(page.page_address(server))
                        deadline = time.monotonic() + 10
                        shown = ''
                        while said not in shown and time.monotonic() < deadline:
                            shown = self.driver.execute_script("""
                                const error = document.getElementById('error');
                                return (error.hidden ? '' : error.textContent) + ' ' +
                                       document.getElementById('status').textContent;""")
                            time.sleep(0.2)
                        self.assertIn(said, shown)
                    finally:
                        server.shutdown()
                        server.server_close()
            # Trusted Types asked for, and the page's own policy allowed: it runs.
            server = self.serve(self.folder, {'Content-Security-Policy': "require-trusted-types-for 'script'"})
            try:
                self.driver.get(page.page_address(server))
                self.assertIsNotNone(self.shown_phase(), 'no exact frame under Trusted Types')
            finally:
                server.shutdown()
                server.server_close()
        self.open()
        self.driver.get_log('browser')  # the failures' own console lines are theirs
