#!/usr/bin/python3
"""Reads a running program's controls over AT-SPI, as a screen reader does.

Run inside a private D-Bus session (the C++ side uses dbus-run-session):

  atspi_probe.py --steps STEPS_FILE [--timeout S] -- PROGRAM [ARGS...]

Starts PROGRAM with Qt's accessibility bridge switched on, waits until its
application appears on the accessibility bus, then runs the steps of
STEPS_FILE, one a line:

  wait ROLE NAME      wait until a control with this role and name shows
  press ROLE NAME     do the "press" action of that control (a button, a menu item)
  dump                print every control of the application
  key KEYNAME         send a key to the focused window (Escape, Return, Tab, Up,
                      Down, Left, Right, space, F1)
  focus ROLE NAME     give that control the keyboard focus
  type TEXT           type TEXT (Latin letters and digits) into the focused control
  text WORDS          wait until some control's name or text holds WORDS (the
                      text a screen reader reads: a page's headings and cells,
                      a help window's text); prints TEXT role text
  gone WORDS          wait until no control's name or text holds WORDS

ROLE is AT-SPI's role name with blanks as "_" ("push_button", "popup_menu");
NAME may be "*" for any name. Output lines, tab-separated:

  CONTROL depth role name states   (for dump)
  OK step / FAIL step reason

The program is ended at the end. Exit code 0 when every step passed.
Written for reuse: each frame's test gives its own steps.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


# X keysyms of the keys a step may send.
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "Up": 0xFF52, "Down": 0xFF54,
           "Left": 0xFF51, "Right": 0xFF53, "space": 0x20, "F1": 0xFFBE}


def role_name(acc):
    return acc.get_role_name().replace(" ", "_")


def walk(acc, depth=0, out=None, limit=4000):
    """The controls under acc, depth first; large trees (a tree view's rows)
    are cut at limit so a dump stays quick."""
    if out is None:
        out = []
    if acc is None or len(out) >= limit:
        return out
    out.append((depth, acc))
    try:
        count = acc.get_child_count()
    except Exception:
        return out
    # Rows of a list or tree are many and alike: the first few tell enough.
    # A page's tree changes while it loads: a node gone meanwhile is passed.
    try:
        role = role_name(acc)
    except Exception:
        return out
    if role in ("tree", "tree_table", "table", "list"):
        count = min(count, 12)
    for i in range(count):
        try:
            child = acc.get_child_at_index(i)
        except Exception:
            continue
        walk(child, depth + 1, out, limit)
    return out


def states(acc):
    try:
        s = acc.get_state_set()
    except Exception:
        return ""
    names = []
    for st, label in ((Atspi.StateType.ENABLED, "enabled"), (Atspi.StateType.SHOWING, "showing"),
                      (Atspi.StateType.CHECKED, "checked")):
        if s.contains(st):
            names.append(label)
    return ",".join(names)


def find_app(pid, deadline):
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def find(app, role, name):
    for _, acc in walk(app):
        try:
            if role_name(acc) == role and (name == "*" or acc.get_name() == name):
                return acc
        except Exception:
            pass
    return None


def own_text(acc):
    """The name and the text a screen reader reads of one control."""
    parts = []
    try:
        parts.append(acc.get_name() or "")
    except Exception:
        pass
    try:
        text = acc.get_text_iface()
        if text is not None:
            parts.append(text.get_text(0, text.get_character_count()) or "")
    except Exception:
        pass
    return " ".join(p for p in parts if p)


def find_text(app, words):
    for _, acc in walk(app, limit=20000):
        t = own_text(acc)
        if words in t:
            return acc, t
    return None, ""


def do_action(action, i):
    """Does the action. A press that opens a modal window (a help window, the
    About window) answers only when that window closes, as with any toolkit's
    buttons: after a short wait the press counts as done, and the program,
    waiting in the window's loop, answers the next steps."""
    Atspi.set_timeout(3000, -1)
    try:
        return action.do_action(i)
    except GLib.Error as e:
        if "imeout" in str(e) or "NoReply" in str(e) or "no reply" in str(e).lower():
            return True
        raise
    finally:
        Atspi.set_timeout(-1, -1)


def press(acc):
    action = acc.get_action_iface()
    if action is None:
        return False
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("press", "click", "activate", "Press"):
            return do_action(action, i)
    return action.get_n_actions() > 0 and do_action(action, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = [a for a in args.program if a != "--"]
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    child = subprocess.Popen(program, env=env, stdout=sys.stderr, stderr=sys.stderr)
    deadline = time.time() + args.timeout
    ok = True
    try:
        app = find_app(child.pid, deadline)
        if app is None:
            print("FAIL\tstart\tthe program did not appear on the accessibility bus", flush=True)
            return 1
        print("OK\tstart", flush=True)
        with open(args.steps, encoding="utf-8") as f:
            steps = [line.rstrip("\n") for line in f if line.strip()]
        for step in steps:
            parts = step.split(" ", 2)
            verb = parts[0]
            if verb == "dump":
                for depth, acc in walk(app):
                    try:
                        print("CONTROL\t%d\t%s\t%s\t%s" % (depth, role_name(acc), acc.get_name(),
                                                           states(acc)), flush=True)
                    except Exception:
                        pass
                print("OK\t" + step, flush=True)
            elif verb in ("wait", "press") and len(parts) == 3:
                acc = None
                while time.time() < deadline:
                    acc = find(app, parts[1], parts[2])
                    if acc is not None:
                        break
                    time.sleep(0.2)
                if acc is None:
                    print("FAIL\t%s\tnot found" % step, flush=True)
                    ok = False
                    break
                if verb == "press" and not press(acc):
                    print("FAIL\t%s\tno press action" % step, flush=True)
                    ok = False
                    break
                print("OK\t" + step, flush=True)
            elif verb == "focus" and len(parts) == 3:
                acc = None
                while time.time() < deadline:
                    acc = find(app, parts[1], parts[2])
                    if acc is not None:
                        break
                    time.sleep(0.2)
                component = acc.get_component_iface() if acc is not None else None
                if component is None or not component.grab_focus():
                    print("FAIL\t%s\tcannot take the focus" % step, flush=True)
                    ok = False
                    break
                # Keys typed next go where the focus is: wait until the
                # control says it has it (a loaded machine takes a while).
                until = min(deadline, time.time() + 10)
                while time.time() < until:
                    try:
                        if acc.get_state_set().contains(Atspi.StateType.FOCUSED):
                            break
                    except Exception:
                        pass
                    time.sleep(0.1)
                time.sleep(0.3)
                print("OK\t" + step, flush=True)
            elif verb == "type" and len(parts) >= 2:
                for ch in step[len("type "):]:
                    Atspi.generate_keyboard_event(ord(ch), None, Atspi.KeySynthType.SYM)
                    time.sleep(0.05)
                time.sleep(0.3)
                print("OK\t" + step, flush=True)
            elif verb == "gone" and len(parts) >= 2:
                words = step[len("gone "):]
                acc = None
                while time.time() < deadline:
                    acc, _ = find_text(app, words)
                    if acc is None:
                        break
                    time.sleep(0.3)
                if acc is not None:
                    print("FAIL\t%s\tstill read: %s" % (step, role_name(acc)), flush=True)
                    ok = False
                    break
                print("OK\t" + step, flush=True)
            elif verb == "text" and len(parts) >= 2:
                words = step[len("text "):]
                acc, found = None, ""
                while time.time() < deadline:
                    acc, found = find_text(app, words)
                    if acc is not None:
                        break
                    time.sleep(0.3)
                if acc is None:
                    print("FAIL\t%s\tno control reads it" % step, flush=True)
                    ok = False
                    break
                try:
                    role = role_name(acc)
                except Exception:
                    role = "gone"
                print("TEXT\t%s\t%s" % (role, found.replace("\n", " ")), flush=True)
                print("OK\t" + step, flush=True)
            elif verb == "key" and len(parts) == 2 and parts[1] in KEYSYMS:
                Atspi.generate_keyboard_event(KEYSYMS[parts[1]], None, Atspi.KeySynthType.SYM)
                print("OK\t" + step, flush=True)
            else:
                print("FAIL\t%s\tunknown step" % step, flush=True)
                ok = False
                break
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
