"""Runs the console program with standard input on one pseudo-terminal and standard output on
another, types at the first, then hangs it up, as a terminal window closed or a connection
dropped leaves a program whose hang-up signal went elsewhere or was ignored (nohup).

    hang_up.py [--preload LIBRARY] CONSOLE HOME KEYS...

Each argument in KEYS is typed in turn (Python escapes: \\r is Enter), each after the program has
shown what came before it; then the input's terminal is closed. Prints the program's status (or
"none" when it had not ended 10 s after) on the first line, and what it wrote after. With
--preload, the program runs with LIBRARY preloaded and the MERIVAULT_ variables of this
environment, which the library reads."""

import os
import select
import sys
import time

arguments = sys.argv[1:]
environment = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8"}
if arguments[0] == "--preload":
    environment["LD_PRELOAD"] = arguments[1]
    environment.update({name: value for name, value in os.environ.items()
                        if name.startswith("MERIVAULT_")})
    arguments = arguments[2:]
console, home, keys = arguments[0], arguments[1], arguments[2:]
environment["HOME"] = home
input_master, input_side = os.openpty()
output_master, output_side = os.openpty()
child = os.fork()
if child == 0:
    # No controlling terminal: the hang-up sends no signal, and the program sees only its input end.
    os.setsid()
    os.dup2(input_side, 0)
    os.dup2(output_side, 1)
    os.dup2(output_side, 2)
    os.closerange(3, 1024)
    try:
        os.execve(console, [console], environment)
    finally:
        os._exit(127)
os.close(input_side)
os.close(output_side)
shown = b""


def take(seconds):
    """What the program writes within `seconds`, kept in `shown`."""
    global shown
    ready, _, _ = select.select([output_master], [], [], seconds)
    if ready:
        try:
            shown += os.read(output_master, 4096)
        except OSError:
            pass


def wait_shown(text, count):
    end = time.monotonic() + 10
    while shown.count(text) < count and time.monotonic() < end:
        take(0.1)


prompts = 1
wait_shown(b"Merivault: ", prompts)
for key in keys:
    typed = key.encode().decode("unicode_escape").encode("latin-1")
    os.write(input_master, typed)
    prompts += typed.count(b"\r")
    wait_shown(b"Merivault: ", prompts)
    # What was typed is drawn before the terminal goes.
    end = time.monotonic() + 0.5
    while time.monotonic() < end:
        take(0.1)
os.close(input_master)
status = "none"
end = time.monotonic() + 10
while time.monotonic() < end:
    pid, waited = os.waitpid(child, os.WNOHANG)
    if pid:
        status = str(os.waitstatus_to_exitcode(waited))
        break
    take(0.1)
if status == "none":
    os.kill(child, 9)
    os.waitpid(child, 0)
take(0.1)
sys.stdout.buffer.write(status.encode() + b"\n" + shown)
