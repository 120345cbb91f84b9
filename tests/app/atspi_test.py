"""Drives the real window through AT-SPI: names in the tree, and no command taken while a box of
the run is open, whatever a screen reader presses meanwhile."""
import os
import subprocess
import sys
import time

import pyatspi

PROGRAM, ARCHIVE = sys.argv[1], sys.argv[2]
TRACK = os.path.join(ARCHIVE, "Ночной город", "01 - Ночь.mp3")
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


# Generous: the program may start slowly (a sanitizer build, a slow machine under load).
def wait_for(predicate, seconds=60.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return predicate()


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            pass
    return None


def nodes(app, role):
    return [n for n in walk(app) if n.getRole() == role]


def named(app, role, name):
    return [n for n in nodes(app, role) if n.name == name]


def boxes(app):
    return [n for n in nodes(app, pyatspi.ROLE_ALERT)
            if n.getState().contains(pyatspi.STATE_SHOWING)]


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def blocks():
    with open(TRACK, "rb") as f:
        data = f.read()
    return (len(data) - 300) // 128 if len(data) >= 300 else -1


os.makedirs(os.path.dirname(TRACK))
with open(TRACK, "wb") as f:
    f.write(b"x" * 300)

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen([PROGRAM], cwd=ARCHIVE, env=env)
try:
    app = wait_for(lambda: find_app(program.pid) or program.poll() is not None)
    if app is True:
        app = None
        print("the program ended at once with status %d" % program.returncode, flush=True)
    check(app is not None, "the program is on the accessibility bus")
    if app is None:
        sys.exit(1)
    write = wait_for(lambda: named(app, pyatspi.ROLE_PUSH_BUTTON, "Прописать таги"))
    leave = named(app, pyatspi.ROLE_PUSH_BUTTON, "Выход")
    check(len(write) == 1 and len(leave) == 1, "both buttons carry their names")
    pictures = [n for n in walk(app) if n.name == "Тромбон над ночным городом"]
    check(len(pictures) == 1, "the picture is named")
    texts = [n for n in nodes(app, pyatspi.ROLE_LABEL) if n.name.startswith("Скопируйте прогу")]
    check(len(texts) == 1, "the hint is read out")

    press(write[0])
    box = wait_for(lambda: boxes(app))
    check(len(box) == 1, "the run shows its one box")
    icons = [n for n in walk(box[0]) if n.name == "Внимание"]
    check(len(icons) == 1, "the box's icon is named")
    # The box is open and the run waits for it: a screen reader presses on the dialog behind.
    for _ in range(3):
        press(write[0])
        press(leave[0])
    time.sleep(1.5)
    check(program.poll() is None, "the program is still there")
    check(len(boxes(app)) == 1, "still one box, no second run")
    check(blocks() == 1, "the track has its one block")
    ok = [n for n in nodes(box[0], pyatspi.ROLE_PUSH_BUTTON)]
    check(len(ok) == 1, "the box has one button")
    press(ok[0])
    check(wait_for(lambda: not boxes(app)), "the box goes")
    time.sleep(1.5)
    check(program.poll() is None and not boxes(app), "nothing was kept for after the box")
    check(blocks() == 1, "the track still has one block")

    press(leave[0])
    try:
        status = program.wait(60)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "«Выход» ends the program")
finally:
    if program.poll() is None:
        program.kill()
        program.wait()

sys.exit(1 if failures else 0)
