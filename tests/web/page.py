"""The page served as any static server would, and headless Chromium to
open it: what the browser tests and the web benchmark share."""
import functools
import http.server
import os
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the build folder with the types browsers insist on, quietly."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json'}

    def log_message(self, *args):
        pass


class HeaderHandler(QuietHandler):
    """The same, with headers of a deployment's own on every answer, and
    files that take a while to come, as on a slow network."""
    headers_to_add = {}
    delays = {}
    types = {}

    def guess_type(self, path):
        for name, kind in self.types.items():
            if path.endswith('/' + name):
                return kind
        return super().guess_type(path)

    def end_headers(self):
        for name, value in self.headers_to_add.items():
            self.send_header(name, value)
        super().end_headers()

    def do_GET(self):
        time.sleep(self.delays.get(self.path.lstrip('/').split('?')[0], 0))
        super().do_GET()


def serve(folder, headers=None, port=0, delays=None, types=None):
    """A server for the folder on a free port (or the one given, as the
    same origin again), running until shut down, adding the given headers
    to every answer, holding back the files named in delays by so many
    seconds and naming the files in types with those media types."""
    handler = type('Handler', (HeaderHandler,), {'headers_to_add': dict(headers or {}), 'delays': dict(delays or {}),
                                                 'types': dict(types or {})})
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def page_address(server):
    return f'http://127.0.0.1:{server.server_address[1]}/index.html'


CHROMIUM = '/usr/bin/chromium'


def browser(*extra_arguments):
    """Debian's Chromium, headless, its console kept for the tests to read."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    arguments = ['--headless=new', '--window-size=1280,1024', '--disable-dev-shm-usage', *extra_arguments]
    if os.geteuid() == 0:
        arguments.append('--no-sandbox')  # Chromium will not start as root with its sandbox
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
