#!/usr/bin/python3
"""Lighthouse on the page, served as any static server would serve it, in
its mobile and its desktop emulation: 1.0 for accessibility, best practices
and SEO, at least 0.9 for performance (which a shared machine moves), and
no audit that errored rather than ran. Every audit that did not pass whole
is reported by name, with its score.

    lighthouse_check.py SITE-FOLDER LIGHTHOUSE
"""
import json
import os
import subprocess
import sys
import tempfile

import page

WANTED = {'performance': 0.9, 'accessibility': 1.0, 'best-practices': 1.0, 'seo': 1.0}
# What Lighthouse reports without a score to hold the page to.
UNSCORED = {'notApplicable', 'informative', 'manual'}


def run(lighthouse, address, preset):
    """Lighthouse's report of the page, as a dictionary."""
    flags = ['--headless=new', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')  # Chromium will not start as root with its sandbox
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, 'report.json')
        subprocess.run([lighthouse, address, '--quiet', '--output=json', f'--output-path={report}',
                        '--only-categories=' + ','.join(WANTED), '--chrome-flags=' + ' '.join(flags),
                        *(['--preset=desktop'] if preset == 'desktop' else [])],
                       check=True, env={**os.environ, 'CHROME_PATH': page.CHROMIUM})
        with open(report, encoding='utf-8') as opened:
            return json.load(opened)


def judge(preset, report):
    """The failures in one report, each said; the audits that fell short said too."""
    failed = 0
    print(f"{preset}: Lighthouse {report.get('lighthouseVersion')}")
    for name, least in WANTED.items():
        score = report['categories'].get(name, {}).get('score')
        ok = score is not None and score >= least
        failed += not ok
        print(f"{'ok' if ok else 'FAILED'}: {preset} {name} {score} (at least {least})")
    for audit_id, audit in sorted(report['audits'].items()):
        mode = audit.get('scoreDisplayMode')
        if mode == 'error':
            failed += 1
            print(f"FAILED: {preset} audit {audit_id} errored: {audit.get('errorMessage')}")
        elif mode not in UNSCORED and audit.get('score') is not None and audit['score'] < 1:
            print(f"note: {preset} audit {audit_id} scored {audit['score']}: {audit.get('displayValue', '')}")
    return failed


def main():
    site, lighthouse = sys.argv[1], sys.argv[2]
    server = page.serve(site)
    try:
        failed = sum(judge(preset, run(lighthouse, page.page_address(server), preset))
                     for preset in ('mobile', 'desktop'))
    finally:
        server.shutdown()
        server.server_close()
    print(f'{failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
