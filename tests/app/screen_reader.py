"""What a screen reader is offered of Brivane's window, read as Orca reads it: through the AT-SPI
accessibility bus, with pyatspi.

Runs inside a private D-Bus session on a private X display (screen_reader.sh sets both up):
    screen_reader.py --launcher AT_SPI_BUS_LAUNCHER --log FILE BRIVANE

It starts the accessibility bus with the screen reader marked as running, starts brivane, gives its
window the input focus as a window manager would, then works the window through the bus: it
presses "Load Questions", folds and unfolds the first question, and chooses an answer, checking
at each step what the bus shows and which events arrive. Every check prints one line, PASS or FAIL
with what was expected and what was seen; after them come the facts observed (roles, states,
actions, relations, events). Exits 0 when every check passed, 1 otherwise.
"""

import argparse
import collections
import ctypes
import os
import re
import signal
import subprocess
import sys
import time
import traceback

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# The texts the window shows for the compiled-in question bank with the default reader roles.
CAPTION = "Questionnaire • Quillmere (23 June 2022)"
SECTION_TITLE = "Section 01 - 4 Questions"
QUESTION1_TITLE = "Question 1 [10]"
QUESTION1_HEADER = re.compile(r"^Question 1(?!\d)")
QUESTION1_TEXT = "What was the duration of the attack?"
QUESTION1_ANSWERS = ["< 30 sec", "1-5 min", "> 5 min", "10-30 min"]
ANSWER2_COMMENT = (
    "If measured, epileptic seizure more likely than syncope; "
    "PNES = psychogenic non-epileptic seizures"
)
PANEL_ROLES = ("panel", "section", "grouping")

START_SECONDS = 30  # the bus, the program and its window coming up
STEP_SECONDS = 5  # what one action should bring about
QUIET_SECONDS = 0.3  # no event for this long ends a burst
TREE_LIMIT = 3000  # objects visited in one walk of the tree

PR_SET_CHILD_SUBREAPER = 36


def plain(text):
    """Text as a screen reader speaks it: runs of white space are one space."""
    return " ".join((text or "").split())


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def passed(self):
        return time.monotonic() >= self.end


class Loop:
    """Runs the GLib main loop (where pyatspi delivers events) until a condition holds."""

    def __init__(self):
        self.context = GLib.MainContext.default()
        # Wakes the loop often, so that a blocking iteration returns to test the condition.
        GLib.timeout_add(20, lambda: True)

    def until(self, condition, seconds):
        deadline = Deadline(seconds)
        while True:
            if condition():
                return True
            if deadline.passed():
                return False
            self.context.iteration(True)


class Processes:
    """The processes this client starts; close() ends each by its id and reaps every one."""

    def __init__(self):
        self.app = None
        self.launcher = None
        # Orphans (the accessibility bus and its registry once their launcher ends) come back to
        # this process, so they are reaped here rather than left as zombies.
        try:
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        except (OSError, AttributeError):
            pass

    def start_launcher(self, path):
        # Its own process group holds the bus daemon and the registry it starts.
        self.launcher = subprocess.Popen(
            [path, "--launch-immediately", "--screen-reader=1"],
            stdin=subprocess.DEVNULL,
            start_new_session=True,
        )

    def start_app(self, program, log):
        self.app = subprocess.Popen(
            [program], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT
        )

    @staticmethod
    def _end(process):
        if process.poll() is not None:
            return
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def close(self):
        """Ends everything started here; returns the processes that had to be killed."""
        left = []
        if self.app:
            self._end(self.app)
        if self.launcher:
            try:
                os.killpg(self.launcher.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.launcher.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
                self.launcher.wait()
        # Reaps what is left (orphans of the launcher), waiting on SIGCHLD rather than polling.
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGCHLD])
        deadline = time.monotonic() + 10
        while True:
            try:
                while os.waitpid(-1, os.WNOHANG)[0]:
                    pass
            except ChildProcessError:
                break
            remaining = deadline - time.monotonic()
            if remaining > 0:
                signal.sigtimedwait([signal.SIGCHLD], remaining)
                continue
            for child in self._children():
                left.append(child)
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 10
        return left

    @staticmethod
    def _children():
        me = os.getpid()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == me:
                found.append(int(entry))
        return found


class Event:
    def __init__(self, raw):
        self.type = raw.type
        self.detail1 = raw.detail1
        self.source = raw.source
        try:
            self.role = raw.source.getRoleName()
            self.name = raw.source.name or ""
        except Exception as error:  # the source may be gone already
            self.role, self.name = "?", f"<{error}>"

    def __str__(self):
        return f"{self.type} detail1={self.detail1} from [{self.role}] {quote(self.name)}"


class Events:
    """Every event the listeners receive, in order of arrival."""

    def __init__(self, pyatspi):
        self.all = []
        for kind in ("object:state-changed", "object:property-change", "focus:", "window:activate"):
            pyatspi.Registry.registerEventListener(self._received, kind)

    def _received(self, raw):
        self.all.append(Event(raw))

    def mark(self):
        return len(self.all)

    def since(self, mark):
        return self.all[mark:]

    def quiet(self, loop, seconds=QUIET_SECONDS, limit=STEP_SECONDS):
        """Waits until no event has arrived for a while, so that a step's burst is complete."""
        state = {"count": -1, "since": time.monotonic()}

        def settled():
            if len(self.all) != state["count"]:
                state["count"], state["since"] = len(self.all), time.monotonic()
            return time.monotonic() - state["since"] >= seconds

        loop.until(settled, limit)


def quote(text, limit=90):
    text = plain(text)
    return '"' + (text if len(text) <= limit else text[: limit - 1] + "…") + '"'


def same(a, b):
    if a is None or b is None:
        return False
    if a == b:
        return True
    try:
        return a.path == b.path and a.get_process_id() == b.get_process_id()
    except Exception:
        return False


class Client:
    def __init__(self, pyatspi, loop, events):
        self.at = pyatspi
        self.loop = loop
        self.events = events

    # --- reading objects, always fresh from the program rather than from libatspi's cache
    def fresh(self, obj):
        obj.clear_cache()
        return obj

    def states(self, obj):
        return self.fresh(obj).getState()

    def state_names(self, obj):
        return sorted(self.at.stateToString(s) for s in self.states(obj).getStates())

    def has(self, obj, state):
        return self.states(obj).contains(state)

    def actions(self, obj):
        """The action names, or None without an Action interface."""
        try:
            action = self.fresh(obj).queryAction()
        except NotImplementedError:
            return None
        return [action.getName(i) for i in range(action.nActions)]

    def do_action(self, obj, index):
        return self.fresh(obj).queryAction().doAction(index)

    def relations(self, obj):
        """[(type nick, [target, ...])]"""
        found = []
        for relation in self.fresh(obj).getRelationSet():
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            found.append((relation.getRelationType().value_nick, targets))
        return found

    def children(self, obj):
        obj = self.fresh(obj)
        return [c for c in (obj.getChildAtIndex(i) for i in range(obj.childCount)) if c]

    def walk(self, root):
        """Every object below root, depth first in the order of the tree."""
        stack, seen = [root], 0
        while stack and seen < TREE_LIMIT:
            obj = stack.pop()
            seen += 1
            yield obj
            try:
                stack.extend(reversed(self.children(obj)))
            except Exception:
                continue

    def find(self, root, predicate):
        for obj in self.walk(root):
            try:
                if obj is not root and predicate(obj):
                    return obj
            except Exception:
                continue
        return None

    def describe(self, obj):
        if obj is None:
            return "(none)"
        obj = self.fresh(obj)
        actions = self.actions(obj)
        relations = [
            f"{kind} -> " + ", ".join(quote(t.name, 50) for t in targets)
            for kind, targets in self.relations(obj)
        ]
        return (
            f"[{obj.getRoleName()}] {quote(obj.name)}"
            f" description={quote(obj.description)}"
            f" states={self.state_names(obj)}"
            f" actions={'no Action interface' if actions is None else actions}"
            f" relations={relations}"
        )


def summarize(events, limit=60):
    """Events grouped by type, detail and source, in order of first arrival, with their count."""
    counts = collections.OrderedDict()
    for event in events:
        key = str(event)
        counts[key] = counts.get(key, 0) + 1
    lines = [f"{key}" + (f"  (x{n})" if n > 1 else "") for key, n in counts.items()]
    if len(lines) > limit:
        lines = lines[:limit] + [f"... and {len(lines) - limit} more kinds"]
    return lines or ["(no event)"]


class Checks:
    def __init__(self):
        self.results = []
        self.facts = []

    def record(self, number, title, ok, detail):
        self.results.append((number, title, ok, detail))
        print(f"{'PASS' if ok else 'FAIL'} {number}. {title}: {detail}", flush=True)

    def fact(self, label, lines):
        if isinstance(lines, str):
            lines = [lines]
        self.facts.append((label, list(lines)))

    def run(self, number, title, function):
        try:
            ok, detail = function()
        except Exception as error:
            ok, detail = False, f"could not be checked: {type(error).__name__}: {error}"
        self.record(number, title, ok, detail)
        return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("brivane")
    args = parser.parse_args()

    # ctest's timeout or the harness ending this client still closes what it started.
    def stop(signum, _frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    processes = Processes()
    checks = Checks()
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
    print(f"screen_reader: {passed} passed, {failed} failed")
    return 0 if failed == 0 and not harness_errors else 1


def run(args, processes, checks, log, harness_errors):
    loop = Loop()
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def bus_up():
        reply = session.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
            Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    processes.start_launcher(args.launcher)
    if not loop.until(lambda: bus_up() or processes.launcher.poll() is not None, START_SECONDS) \
            or not bus_up():
        harness_errors.append(
            f"the accessibility bus did not start ({args.launcher} "
            f"status {processes.launcher.poll()})")
        return

    # Imported only now: libatspi finds the accessibility bus when it first connects.
    import pyatspi

    events = Events(pyatspi)
    client = Client(pyatspi, loop, events)
    processes.start_app(args.brivane, log)

    # The program registers with the desktop once Qt has connected to the bus.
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
                continue  # an application that has just gone
        return False

    if not loop.until(registered, START_SECONDS) or "app" not in found:
        harness_errors.append(
            "brivane did not appear on the accessibility bus's desktop within "
            f"{START_SECONDS} s (status {processes.app.poll()})")
        checks.record(1, "the window is a frame with the caption as its name", False,
                      "the application never appeared on the desktop")
        return
    app = found["app"]

    # A window manager would give the new window the input focus; Xvfb has none.
    window_ids = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(processes.app.pid)],
        capture_output=True, text=True, timeout=START_SECONDS).stdout.split()
    if window_ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", window_ids[0]],
                       capture_output=True, timeout=START_SECONDS)
    else:
        harness_errors.append("xdotool found no visible window of brivane to focus")

    top_levels = client.children(app)
    frame = next((w for w in top_levels if plain(w.name) == CAPTION), top_levels[0])
    if not loop.until(lambda: client.has(frame, pyatspi.STATE_ACTIVE), START_SECONDS):
        harness_errors.append(
            "the window did not become active after it was given the input focus: "
            + client.describe(frame))
    events.quiet(loop)
    checks.fact("the application", client.describe(app))
    checks.fact("its top-level windows", [client.describe(w) for w in top_levels])
    checks.fact("events until the window was active", summarize(events.since(0)))

    # 1. The window.
    def window_is_frame():
        role, name = frame.getRoleName(), frame.name
        ok = role == "frame" and name == CAPTION
        return ok, (f'expected role "frame" named "{CAPTION}"; '
                    f'saw role "{role}" named {quote(name)}')

    checks.run(1, "the window is a frame with the caption as its name", window_is_frame)

    # 2. Hidden buttons are not offered.
    def buttons_shown():
        def check():
            buttons = [o for o in client.walk(frame) if o.getRoleName() == "push button"]
            hidden = [
                f"{quote(b.name)} {client.state_names(b)}" for b in buttons
                if not (client.has(b, pyatspi.STATE_SHOWING)
                        and client.has(b, pyatspi.STATE_VISIBLE))
            ]
            if not buttons:
                return False, "no push button in the window"
            if hidden:
                return False, ("expected every push button SHOWING and VISIBLE; these are not: "
                               + "; ".join(hidden))
            return True, f"all {len(buttons)} push buttons are SHOWING and VISIBLE"
        return check

    checks.run(2, "every push button is showing and visible (before Load Questions)",
               buttons_shown())

    # 3. Load Questions moves the focus to the first question.
    state = {}

    def load_questions():
        load = client.find(frame, lambda o: o.getRoleName() == "push button"
                           and plain(o.name) == "Load Questions")
        if load is None:
            return False, 'no push button named "Load Questions"'
        names = client.actions(load)
        if not names:
            return False, f'"Load Questions" offers no action: {client.describe(load)}'
        press = next((i for i, n in enumerate(names) if n.lower() in ("press", "click")), 0)
        state["load_action"] = names[press]
        mark = events.mark()

        def focus_on_question1(event):
            return ((event.type.startswith("focus")
                     or (event.type == "object:state-changed:focused" and event.detail1 == 1))
                    and QUESTION1_HEADER.match(plain(event.name)))

        client.do_action(load, press)
        loop.until(lambda: any(focus_on_question1(e) for e in events.since(mark)), STEP_SECONDS)
        events.quiet(loop)
        arrived = events.since(mark)
        checks.fact(f'events after "Load Questions" was pressed (action "{names[press]}")',
                    summarize(arrived))
        hits = [e for e in arrived if focus_on_question1(e)]
        focus_events = [str(e) for e in arrived
                        if e.type.startswith("focus")
                        or e.type == "object:state-changed:focused"]
        if hits:
            state["header"] = hits[-1].source
            return True, (f'pressed with action "{names[press]}"; focus arrived on '
                          f"[{hits[-1].role}] {quote(hits[-1].name)} ({hits[-1].type})")
        return False, (f'pressed with action "{names[press]}"; expected a focus event for the '
                       'header of "Question 1" within '
                       f"{STEP_SECONDS} s; focus events seen: {focus_events or 'none'}")

    checks.run(3, '"Load Questions" moves the focus to the first question\'s header',
               load_questions)

    checks.run(2, "every push button is showing and visible (after Load Questions)",
               buttons_shown())

    header = state.get("header")
    if header is None:
        # Without the focus event the header is looked up by its title: the first object named
        # for question 1 that offers an action.
        header = client.find(frame, lambda o: QUESTION1_HEADER.match(plain(o.name))
                             and bool(client.actions(o)))
    panel = header.parent if header is not None else None
    checks.fact("question 1's header", client.describe(header))
    checks.fact("the panel holding it", client.describe(panel))
    if panel is not None:
        checks.fact("the panel's children", [client.describe(c) for c in client.children(panel)])

    # 4. The header folds and unfolds its panel.
    def fold_and_unfold():
        if header is None:
            return False, "no header found for question 1"
        problems = []
        before = client.state_names(header)
        if not (client.has(header, pyatspi.STATE_EXPANDABLE)
                and client.has(header, pyatspi.STATE_EXPANDED)
                and not client.has(header, pyatspi.STATE_COLLAPSED)):
            problems.append(f"expected EXPANDABLE and EXPANDED, not COLLAPSED, at first; "
                            f"saw {before}")
        names = client.actions(header)
        if not names:
            return False, f"the header offers no action: {client.describe(header)}"
        state["header_action"] = names[0]
        # Qt 6.4's bridge does not pass on changes of the expanded state (only checked, enabled,
        # active and focused): a screen reader is told of a fold by the panel's contents ceasing
        # (or starting) to show, and reads the header's new state when it reads it again.
        def told(arrived):
            return any((e.type == "object:state-changed:expanded" and same(e.source, header))
                       or (e.type == "object:state-changed:showing" and panel is not None
                           and same(e.source.parent, panel) and not same(e.source, header))
                       for e in arrived)

        for step, expanded in (("fold", False), ("unfold", True)):
            mark = events.mark()
            client.do_action(header, 0)

            def done():
                folded = (client.has(header, pyatspi.STATE_COLLAPSED)
                          and not client.has(header, pyatspi.STATE_EXPANDED))
                unfolded = (client.has(header, pyatspi.STATE_EXPANDED)
                            and not client.has(header, pyatspi.STATE_COLLAPSED))
                return told(events.since(mark)) and (unfolded if expanded else folded)

            loop.until(done, STEP_SECONDS)
            events.quiet(loop)
            arrived = events.since(mark)
            checks.fact(f'events after the header\'s action "{names[0]}" ({step})',
                        summarize(arrived))
            after = client.state_names(header)
            checks.fact(f"the header after {step}", client.describe(header))
            want = ("EXPANDED, not COLLAPSED" if expanded else "COLLAPSED, not EXPANDED")
            good = ((client.has(header, pyatspi.STATE_EXPANDED)
                     and not client.has(header, pyatspi.STATE_COLLAPSED)) if expanded
                    else (client.has(header, pyatspi.STATE_COLLAPSED)
                          and not client.has(header, pyatspi.STATE_EXPANDED)))
            if not good:
                problems.append(f"after {step} expected {want}; saw {after}")
            if not told(arrived):
                problems.append(f"after {step} expected object:state-changed:expanded from the "
                                f"header or object:state-changed:showing from the panel's "
                                f"contents; saw {summarize(arrived)}")
        if problems:
            return False, f'action "{names[0]}": ' + "; ".join(problems)
        return True, (f'action "{names[0]}" folds (COLLAPSED) and unfolds (EXPANDED), '
                      "each time announced by the header or the panel's contents")

    checks.run(4, "the header is expandable and its action folds and unfolds the panel",
               fold_and_unfold)

    # 5. The panel is a named group.
    def panel_is_group():
        if panel is None:
            return False, "no panel found (no header for question 1)"
        role, name = panel.getRoleName(), panel.name
        ok = role in PANEL_ROLES and QUESTION1_TITLE in plain(name)
        return ok, (f"expected role {' or '.join(PANEL_ROLES)} with a name containing "
                    f'"{QUESTION1_TITLE}"; saw role "{role}" named {quote(name)}')

    checks.run(5, "the question's panel is a group named for the question", panel_is_group)

    # 6. The section's header bar is not something to press.
    def section_header_inert():
        candidates = [o for o in client.walk(frame)
                      if SECTION_TITLE in plain(o.name) and client.fresh(o).childCount == 0]
        checks.fact("objects named for the section (with no children)",
                    [client.describe(c) for c in candidates] or ["(none)"])
        if len(candidates) != 1:
            return False, (f'expected one object without children titled "{SECTION_TITLE}"; '
                           f"found {len(candidates)}")
        bar = candidates[0]
        names = client.actions(bar)
        if names:
            return False, (f"expected no action; the section's header [{bar.getRoleName()}] "
                           f"offers {names}")
        return True, (f"[{bar.getRoleName()}] {quote(bar.name)} offers "
                      + ("no Action interface" if names is None else "zero actions"))

    checks.run(6, "the section's header offers no action", section_header_inert)

    # 7. The answer list.
    answer_list = None
    if panel is not None:
        answer_list = client.find(panel, lambda o: o.getRoleName() == "list")
    if answer_list is None:
        answer_list = client.find(frame, lambda o: o.getRoleName() == "list")
    items = client.children(answer_list) if answer_list is not None else []
    checks.fact("question 1's answer list", client.describe(answer_list))
    checks.fact("its items before a choice", [client.describe(i) for i in items] or ["(none)"])

    def answer_list_labelled():
        if answer_list is None:
            return False, 'no object with role "list" in the window'
        problems = []
        labels = [t for kind, targets in client.relations(answer_list)
                  if kind == "labelled-by" for t in targets]
        if any(plain(t.name) == QUESTION1_TEXT for t in labels):
            how = "by a labelled-by relation to the question's text"
        elif QUESTION1_TEXT in plain(answer_list.name):
            how = "by its name, which contains the question's text"
        else:
            how = None
            problems.append(
                f'expected a labelled-by relation to "{QUESTION1_TEXT}" or a name containing it; '
                f"saw the name {quote(answer_list.name)} and labelled-by targets "
                f"{[quote(t.name, 50) for t in labels] or 'none'}")
        if len(items) != len(QUESTION1_ANSWERS):
            problems.append(f"expected {len(QUESTION1_ANSWERS)} items; saw {len(items)}")
        for n, item in enumerate(items, 1):
            role, description = item.getRoleName(), plain(item.description)
            wrong = []
            if role != "list item":
                wrong.append(f'role "{role}", not "list item"')
            if not re.search(rf"(?<!\d){n} of {len(items)}(?!\d)", description):
                wrong.append(f'description {quote(description)} lacks "{n} of {len(items)}"')
            if not client.has(item, pyatspi.STATE_SELECTABLE):
                wrong.append("not SELECTABLE")
            if client.has(item, pyatspi.STATE_SELECTED):
                wrong.append("SELECTED before any choice")
            if wrong:
                problems.append(f"item {n} {quote(item.name, 40)}: " + ", ".join(wrong))
        if problems:
            return False, "; ".join(problems)
        return True, (f"labelled {how}; {len(items)} list items, each SELECTABLE, "
                      f'none SELECTED, described "N of {len(items)}"')

    checks.run(7, "the answer list is labelled by its question and its items are selectable",
               answer_list_labelled)

    # 8. Choosing answer 2.
    def choose_answer2():
        if len(items) < 2:
            return False, "the list has no second item"
        answer = items[1]
        names = client.actions(answer)
        if not names:
            return False, f"answer 2 offers no action: {client.describe(answer)}"
        mark = events.mark()
        client.do_action(answer, 0)

        def described():
            if ANSWER2_COMMENT in plain(client.fresh(answer).description):
                return "its description"
            for kind, targets in client.relations(answer):
                if kind == "described-by" and any(plain(t.name) == ANSWER2_COMMENT
                                                  for t in targets):
                    return "a described-by relation"
            return None

        def spoken(arrived):
            return [e for e in arrived
                    if (e.type == "object:property-change:accessible-description"
                        and same(e.source, answer))
                    or (e.type == "object:property-change:accessible-name"
                        and plain(e.name) == ANSWER2_COMMENT)]

        def selected_event(arrived):
            return [e for e in arrived if e.type == "object:state-changed:selected"
                    and e.detail1 == 1 and same(e.source, answer)]

        def done():
            arrived = events.since(mark)
            return (client.has(answer, pyatspi.STATE_SELECTED) and selected_event(arrived)
                    and described() and spoken(arrived))

        loop.until(done, STEP_SECONDS)
        events.quiet(loop)
        arrived = events.since(mark)
        checks.fact(f'events after answer 2\'s action "{names[0]}"', summarize(arrived))
        checks.fact("the items after the choice", [client.describe(i) for i in items])
        problems = []
        if not client.has(answer, pyatspi.STATE_SELECTED):
            problems.append(f"expected answer 2 SELECTED; saw {client.state_names(answer)}")
        others = [quote(i.name, 40) for n, i in enumerate(items) if n != 1
                  and client.has(i, pyatspi.STATE_SELECTED)]
        if others:
            problems.append(f"expected no other answer SELECTED; these are: {others}")
        if not selected_event(arrived):
            seen = [str(e) for e in arrived if e.type == "object:state-changed:selected"]
            problems.append("expected object:state-changed:selected with detail1 1 from answer "
                            f"2; saw {seen or 'no such event'}")
        how = described()
        if not how:
            problems.append(
                f'expected answer 2 described by "{ANSWER2_COMMENT}" (described-by relation or '
                f"description); saw the description {quote(answer.description)} and relations "
                f"{[(k, [quote(t.name, 40) for t in ts]) for k, ts in client.relations(answer)]}")
        speech = spoken(arrived)
        if not speech:
            changes = [str(e) for e in arrived if e.type.startswith("object:property-change")]
            problems.append(
                "expected object:property-change:accessible-description from answer 2 or "
                "object:property-change:accessible-name from the comment; saw "
                f"{changes or 'no property change'}")
        if problems:
            return False, f'action "{names[0]}": ' + "; ".join(problems)
        return True, (f'action "{names[0]}": answer 2 SELECTED alone, with the selected event; '
                      f"described by {how}; spoken through: {'; '.join(str(e) for e in speech)}")

    checks.run(8, "choosing answer 2 selects it and describes it by its comment",
               choose_answer2)


if __name__ == "__main__":
    sys.exit(main())
