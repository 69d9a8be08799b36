#!/usr/bin/python3
"""Lighthouse on the page, served as any static server would serve it: 1.0
for accessibility, best practices and SEO, and at least 0.9 for
performance, in Lighthouse's own (mobile) emulation.

    lighthouse_check.py SITE-FOLDER LIGHTHOUSE
"""
import json
import os
import subprocess
import sys
import tempfile

import page

WANTED = {'performance': 0.9, 'accessibility': 1.0, 'best-practices': 1.0, 'seo': 1.0}


def main():
    site, lighthouse = sys.argv[1], sys.argv[2]
    server = page.serve(site)
    flags = ['--headless=new', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')  # Chromium will not start as root with its sandbox
    try:
        with tempfile.TemporaryDirectory() as scratch:
            report = os.path.join(scratch, 'report.json')
            subprocess.run([lighthouse, page.page_address(server), '--quiet', '--output=json',
                            f'--output-path={report}', '--only-categories=' + ','.join(WANTED),
                            '--chrome-flags=' + ' '.join(flags)],
                           check=True, env={**os.environ, 'CHROME_PATH': page.CHROMIUM})
            with open(report, encoding='utf-8') as opened:
                scores = {name: category['score'] for name, category in json.load(opened)['categories'].items()}
    finally:
        server.shutdown()
        server.server_close()
    failed = [name for name, least in WANTED.items() if scores.get(name) is None or scores[name] < least]
    for name, least in WANTED.items():
        print(f"{'ok' if name not in failed else 'FAILED'}: Lighthouse {name} {scores.get(name)} (at least {least})")
    print(f'{len(WANTED) - len(failed)} passed, {len(failed)} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
