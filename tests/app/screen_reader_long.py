"""What a screen reader is offered of a long section, read through the AT-SPI accessibility bus with
pyatspi, as Orca reads it: a section of more than 200 questions builds the panels in sight only,
yet every question is in the section's form, in order, and acting on one never scrolled to builds
it and brings it into sight.

Runs like screen_reader.py, inside screen_reader.sh's private D-Bus session and X display:
    screen_reader_long.py --launcher AT_SPI_BUS_LAUNCHER --log FILE BRIVANE

It writes a FHIR Questionnaire of QUESTIONS single-choice questions beside the log and opens it.
Every check prints one line, PASS or FAIL; exits 0 when every check passed, 1 otherwise.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr  # noqa: E402
from screen_reader import GLib, Gio, plain, quote, summarize  # noqa: E402

QUESTIONS = 300
PANEL_ROLES = sr.PANEL_ROLES


def question_text(n):
    return f"Was finding {n} present during the attack?"


def write_questionnaire(path):
    items = [
        {
            "linkId": f"q{n}",
            "type": "choice",
            "text": question_text(n),
            "answerOption": [
                {"valueCoding": {"system": "http://example.org/yn", "code": code,
                                 "display": display}}
                for code, display in (("y", "Yes"), ("n", "No"), ("u", "Unsure"))
            ],
        }
        for n in range(1, QUESTIONS + 1)
    ]
    questionnaire = {
        "resourceType": "Questionnaire",
        "id": "long-section",
        "url": "http://example.org/fhir/Questionnaire/long-section",
        "title": "Long section",
        "status": "draft",
        "item": items,
    }
    with open(path, "w") as out:
        json.dump(questionnaire, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("brivane")
    args = parser.parse_args()

    def stop(signum, _frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    processes = sr.Processes()
    checks = sr.Checks()
    log = open(args.log, "w")
    harness_errors = []
    try:
        run(args, processes, checks, log, harness_errors)
    except Exception as error:
        traceback.print_exc()
        harness_errors.append(f"the test stopped early: {type(error).__name__}: {error}")
    finally:
        left = processes.close()
        if left:
            harness_errors.append(f"processes that did not end and were killed: {left}")
        log.close()

    for label, lines in checks.facts:
        print(f"--- {label}")
        for line in lines:
            print(f"    {line}")
    app_status = processes.app.returncode if processes.app else None
    if processes.app and app_status not in (None, -signal.SIGTERM):
        harness_errors.append(f"brivane ended with status {app_status} before the test closed it")
    for error in harness_errors:
        print(f"ERROR {error}")
    if harness_errors or not all(ok for _, _, ok, _ in checks.results):
        with open(args.log) as written:
            text = written.read()
        if text.strip():
            print("--- brivane's output")
            print(text[-4000:])
    passed = sum(1 for _, _, ok, _ in checks.results if ok)
    failed = len(checks.results) - passed
    print(f"screen_reader_long: {passed} passed, {failed} failed")
    return 0 if failed == 0 and not harness_errors else 1


def run(args, processes, checks, log, harness_errors):
    loop = sr.Loop()
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def bus_up():
        reply = session.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
            Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    processes.start_launcher(args.launcher)
    if not loop.until(lambda: bus_up() or processes.launcher.poll() is not None,
                      sr.START_SECONDS) or not bus_up():
        harness_errors.append(f"the accessibility bus did not start ({args.launcher})")
        return

    import pyatspi

    events = sr.Events(pyatspi)
    client = sr.Client(pyatspi, loop, events)
    questionnaire = os.path.join(os.path.dirname(os.path.abspath(args.log)), "long.json")
    write_questionnaire(questionnaire)
    processes.app = subprocess.Popen([args.brivane, "--questions", "all", questionnaire],
                                     stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT)

    found = {}

    def registered():
        if processes.app.poll() is not None:
            return True
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == processes.app.pid:
                    if app.childCount > 0:
                        found["app"] = app
                        return True
            except GLib.GError:
                continue
        return False

    if not loop.until(registered, sr.START_SECONDS) or "app" not in found:
        harness_errors.append("brivane did not appear on the accessibility bus's desktop")
        return
    window_ids = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(processes.app.pid)],
        capture_output=True, text=True, timeout=sr.START_SECONDS).stdout.split()
    if window_ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", window_ids[0]],
                       capture_output=True, timeout=sr.START_SECONDS)
    frame = client.children(found["app"])[0]
    loop.until(lambda: client.has(frame, pyatspi.STATE_ACTIVE), sr.START_SECONDS)
    events.quiet(loop)

    def long_form():
        return client.find(frame, lambda o: o.getRoleName() == "form"
                           and client.fresh(o).childCount > QUESTIONS)

    form = {"it": None}

    def form_up():
        form["it"] = long_form()
        return form["it"] is not None

    if not loop.until(form_up, sr.STEP_SECONDS):
        load = client.find(frame, lambda o: o.getRoleName() == "push button"
                           and plain(o.name) == "Load Questions")
        if load is not None:
            client.do_action(load, 0)
        loop.until(form_up, sr.START_SECONDS)
    section = form["it"]
    if section is None:
        checks.fact("the forms and panels in the window", [
            client.describe(o) + f" children={client.fresh(o).childCount}"
            for o in client.walk(frame) if o.getRoleName() in ("form",) + PANEL_ROLES][:10])
        checks.record(1, "the section's form holds every question", False,
                      f"no form with more than {QUESTIONS} children appeared")
        return
    events.quiet(loop)

    # 1. Every question, in order.
    def every_question():
        children = client.children(section)
        entries = children[1:]
        problems = []
        if len(entries) != QUESTIONS:
            problems.append(f"expected {QUESTIONS} questions after the title; saw {len(entries)}")
        for n, entry in enumerate(entries, 1):
            name = plain(entry.name)
            if not (name.startswith(f"Question {n} [") and question_text(n) in name
                    and entry.getRoleName() in PANEL_ROLES):
                problems.append(f"child {n}: [{entry.getRoleName()}] {quote(name)}")
                if len(problems) > 5:
                    break
        showing = sum(1 for e in entries if client.has(e, pyatspi.STATE_SHOWING))
        checks.fact("the section's first and last children",
                    [client.describe(c) for c in children[:2] + children[-1:]])
        if problems:
            return False, "; ".join(problems)
        return True, (f"{len(entries)} questions in order, each a panel named "
                      f'"Question n [id]: its text"; {showing} of them SHOWING')

    checks.run(1, "the section's form holds every question, built or not", every_question)

    # 2. The last question, never scrolled to.
    def last_offscreen():
        last = client.children(section)[-1]
        problems = []
        # Qt's bridge gives an object off the screen neither SHOWING nor VISIBLE.
        if client.has(last, pyatspi.STATE_SHOWING):
            problems.append(f"expected it not SHOWING; saw {client.state_names(last)}")
        kids = client.children(last)
        if len(kids) != 1:
            return False, f"expected its header alone as child; saw {len(kids)} children"
        header = kids[0]
        if header.getRoleName() != "push button" or not plain(header.name).startswith(
                f"Question {QUESTIONS} ["):
            problems.append(f"header: {client.describe(header)}")
        if not (client.has(header, pyatspi.STATE_EXPANDABLE)
                and client.has(header, pyatspi.STATE_EXPANDED)):
            problems.append(f"header not EXPANDABLE and EXPANDED: {client.state_names(header)}")
        if problems:
            return False, "; ".join(problems)
        return True, f"{client.describe(last)}; its header {client.describe(header)}"

    checks.run(2, "a question never scrolled to is not showing, and has an expandable header",
               last_offscreen)

    # 3. Pressing its header builds it, brings it into sight and folds it.
    def press_builds():
        header = client.children(client.children(section)[-1])[0]
        names = client.actions(header) or []
        press = next((i for i, n in enumerate(names) if n.lower() in ("press", "click")), None)
        if press is None:
            return False, f"no press action: {client.describe(header)}"
        mark = events.mark()
        client.do_action(header, press)

        # Folded, the built panel offers its header alone, showing and collapsed.
        def built():
            last = client.children(section)[-1]
            kids = client.children(last)
            return (client.has(last, pyatspi.STATE_SHOWING) and len(kids) == 1
                    and client.has(kids[0], pyatspi.STATE_SHOWING)
                    and client.has(kids[0], pyatspi.STATE_COLLAPSED))

        loop.until(built, sr.STEP_SECONDS)
        events.quiet(loop)
        checks.fact("events after the press", summarize(events.since(mark)))
        last = client.children(section)[-1]
        kids = client.children(last)
        checks.fact("the last question after the press",
                    [client.describe(last)] + [client.describe(k) for k in kids])
        if not built():
            return False, ("expected it SHOWING, its header alone SHOWING and COLLAPSED: "
                           + "; ".join(client.describe(o) for o in [last] + kids))
        return True, f"{client.describe(last)}; its header {client.describe(kids[0])}"

    checks.run(3, "pressing that header builds the panel, in sight, and folds it", press_builds)

    # 4. Focus asked for a question in the middle.
    def grab_focus():
        middle = QUESTIONS // 2
        entry = client.children(section)[middle]
        if client.has(entry, pyatspi.STATE_SHOWING):
            return False, f"question {middle} is SHOWING already: {client.describe(entry)}"
        mark = events.mark()
        client.fresh(entry).queryComponent().grabFocus()

        def focused(event):
            return ((event.type.startswith("focus")
                     or (event.type == "object:state-changed:focused" and event.detail1 == 1))
                    and plain(event.name).startswith(f"Question {middle} ["))

        loop.until(lambda: any(focused(e) for e in events.since(mark)), sr.STEP_SECONDS)
        events.quiet(loop)
        checks.fact("events after grabFocus", summarize(events.since(mark)))
        hits = [e for e in events.since(mark) if focused(e)]
        now = client.children(section)[middle]
        if not hits:
            return False, (f"expected the focus on question {middle}'s header; "
                           f"saw {summarize(events.since(mark))}")
        if not client.has(now, pyatspi.STATE_SHOWING):
            return False, f"expected it SHOWING: {client.describe(now)}"
        return True, f"focus on [{hits[-1].role}] {quote(hits[-1].name)}; the panel SHOWING"

    checks.run(4, "grabbing the focus of a question never scrolled to builds it and focuses "
                  "its header", grab_focus)


if __name__ == "__main__":
    sys.exit(main())
