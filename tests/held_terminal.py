"""Runs a command on the terminal it is given, noting the terminal as the command found it and
as each of its ways out left it, from a second process that shares the terminal's open file.

    held_terminal.py FOLDER NONBLOCKING IGNORED COMMAND...

With NONBLOCKING 1 the terminal is made non-blocking first, as an earlier program may leave it;
IGNORED names a signal the command starts with ignored ("" for none). FOLDER/before, then
FOLDER/stopped each time the command stops and FOLDER/after once it ends, hold the terminal's
settings (stty -g) and its descriptor's flags (fcntl), read at once, before any shell can change
them; FOLDER/ended holds its status, 128 and the signal's number when a signal ended it;
FOLDER/pids holds this process's PID and the command's. This process stops as the command
stops and ends as it ended, of the same signal too, so that a shell shows what it would show for
the command alone."""

import fcntl
import os
import signal
import subprocess
import sys

folder, nonblocking, ignored, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]


def note(name):
    settings = subprocess.run(["stty", "-g"], stdin=0, capture_output=True, text=True).stdout
    flags = fcntl.fcntl(0, fcntl.F_GETFL)
    with open(os.path.join(folder, name + ".new"), "w") as noted:
        noted.write("%sflags=%o\n" % (settings, flags))
    os.rename(os.path.join(folder, name + ".new"), os.path.join(folder, name))


# The terminal's signals reach this process too; the command's take their course in it alone.
# Among them the stop of a command that sets the terminal from the background, which this
# process must see and mirror as it does every other stop.
for caught in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGTERM, signal.SIGHUP,
               signal.SIGTTOU):
    signal.signal(caught, lambda *_: None)
if nonblocking == "1":
    fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)
note("before")


def ignore():
    if ignored:
        signal.signal(getattr(signal, "SIG" + ignored), signal.SIG_IGN)


child = subprocess.Popen(command, preexec_fn=ignore)
with open(os.path.join(folder, "pids"), "w") as pids:
    pids.write("%d %d\n" % (os.getpid(), child.pid))
while True:
    _, status = os.waitpid(child.pid, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        note("stopped")
        os.kill(os.getpid(), signal.SIGSTOP)
        continue
    break
note("after")
code = 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
with open(os.path.join(folder, "ended"), "w") as ended:
    ended.write("%d\n" % code)
if os.WIFSIGNALED(status):
    ended = os.WTERMSIG(status)
    signal.signal(ended, signal.SIG_DFL)
    os.kill(os.getpid(), ended)
sys.exit(os.WEXITSTATUS(status))
