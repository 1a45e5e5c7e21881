#!/usr/bin/env python3
"""The README and docs/ as a reader follows them: every relative link leads to a file, every
option of brivane and every brivane-db command they name is one the programs know."""
import glob
import os
import re
import subprocess
import sys

source, brivane, dbtool = sys.argv[1:4]
os.chdir(source)
pages = ['README.md'] + sorted(glob.glob('docs/*.md'))
problems = []

for page in pages:
    text = open(page, encoding='utf-8').read()
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        path = target.split('#')[0]
        if path and not re.match(r'[a-z]+:', path) and \
                not os.path.exists(os.path.join(os.path.dirname(page), path)):
            problems.append(f'{page}: the link {target} leads nowhere')

env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
brivane_help = subprocess.run([brivane, '--help'], capture_output=True, text=True, env=env).stdout
db_help = subprocess.run([dbtool, '--help'], capture_output=True, text=True, env=env)
db_help = db_help.stdout + db_help.stderr
qt_options = {'--help', '--help-all', '--version', '--platform', '--style'}
def code(text):
    """The code a page shows: spans in backticks and indented lines."""
    spans = re.findall(r'`([^`]+)`', text)
    lines = [line for line in text.splitlines() if line.startswith('    ')]
    return '\n'.join(spans + lines)


for page in pages:
    text = code(open(page, encoding='utf-8').read())
    for command in re.findall(r'(?:brivane|scripts/run)((?: +--?[a-z][a-z-]*(?: +[^\s`|#]+)?)+)', text):
        for option in re.findall(r'(?<![\w-])(--[a-z][a-z-]+)', command):
            if option not in qt_options and option not in brivane_help:
                problems.append(f'{page}: brivane has no option {option}')
    for command in set(re.findall(r'brivane-db ([a-z][a-z-]+)', text)):
        if command not in db_help:
            problems.append(f'{page}: brivane-db has no command {command}')

print('\n'.join(problems) or f'{len(pages)} pages checked')
sys.exit(1 if problems else 0)
