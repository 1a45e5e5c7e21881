#!/usr/bin/env python3
"""The manual pages in docs/man against the programs they describe: the same options (and, for
brivane-db, the same commands) as --help prints, the version --version prints, and roff that man
formats without a warning."""
import os
import re
import shutil
import subprocess
import sys

source, brivane, dbtool = sys.argv[1:4]
env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
problems = []


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    return result.stdout + result.stderr


def help_section(text, heading):
    """The lines of one section of a --help text ("Options:"), up to the next blank line."""
    lines = text.split(heading + ':\n', 1)[1].split('\n\n', 1)[0]
    return lines.splitlines()


def help_options(text):
    options = set()
    for line in help_section(text, 'Options'):
        match = re.match(r'  ((?:-[\w-]+(?:, )?)+)', line)
        if match:
            options.update(match.group(1).split(', '))
    return options


def help_commands(text):
    return {m.group(1) for line in help_section(text, 'Commands')
            if (m := re.match(r'  ([a-z][a-z-]+) ', line))}


def man_section(page, heading):
    """The text of one section of a page (.SH HEADING), up to the next .SH."""
    match = re.search(r'^\.SH ' + heading + r'\n(.*?)(?=^\.SH |\Z)', page, re.S | re.M)
    return match.group(1) if match else ''


def man_tagged(page, heading):
    """The tag line of every .TP entry of a section, as man shows it (\\- becomes -)."""
    tags = re.findall(r'^\.TP\n(.*)$', man_section(page, heading), re.M)
    tags = [re.sub(r'^\.[A-Z]+ ', '', tag).replace('"', '') for tag in tags]
    return [re.sub(r'\\f[BIRP]', '', tag).replace('\\-', '-') for tag in tags]


def man_options(page):
    options = set()
    for tag in man_tagged(page, 'OPTIONS'):
        options.update(re.findall(r'(?<![\w-])(--?[a-z][\w-]*)', tag))
    return options


def compare(what, name, in_help, in_man):
    for item in sorted(in_help - in_man):
        problems.append(f'{name}.1 lacks the {what} {item} that {name} --help names')
    for item in sorted(in_man - in_help):
        problems.append(f'{name}.1 names the {what} {item}, which {name} --help does not')


for name, program in (('brivane', brivane), ('brivane-db', dbtool)):
    path = os.path.join(source, 'docs', 'man', name + '.1')
    page = open(path, encoding='utf-8').read()
    help_text = run(program, '--help')
    compare('option', name, help_options(help_text), man_options(page))
    if name == 'brivane-db':
        commands = {tag.split()[0] for tag in man_tagged(page, 'COMMANDS')}
        compare('command', name, help_commands(help_text), commands)

    version = run(program, '--version').split()[-1]
    title = page.split('\n', 1)[0]
    if f'"Brivane {version}"' not in title:
        problems.append(f'{name}.1 is titled {title!r}, but {name} is version {version}')

    # The warnings lintian reports from the same command.
    if shutil.which('man'):
        warnings = subprocess.run(['man', '--warnings', '-E', 'UTF-8', '-l', '-Tutf8', '-Z', path],
                                  capture_output=True, text=True,
                                  env=dict(env, MANWIDTH='80', LC_ALL='C.UTF-8')).stderr
        problems += [f'{name}.1: {line}' for line in warnings.splitlines()]
    elif os.environ.get('CI') == 'true':
        problems.append('man is not installed (scripts/deps installs it); CI=true: not skipped')

print('\n'.join(problems) or 'the manual pages match the programs')
sys.exit(1 if problems else 0)
