"""Runs a command at a pseudo-terminal of its own, with nothing between it and what is typed
(tmux would translate keys into its own terminal's sequences).

    at_pty.py FOLDER ROWS COLUMNS COMMAND...

Bytes written to the fifo FOLDER/keys are typed as they come; what the command writes is kept in
FOLDER/terminal; the terminal's path is written to FOLDER/pty as it starts; and the command's
status, 128 and the signal's number when a signal ended it, to FOLDER/status once it ends."""

import errno
import fcntl
import os
import select
import signal
import struct
import sys
import termios

folder, rows, columns, command = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
master, side = os.openpty()
fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
path = os.ttyname(side)
child = os.fork()
if child == 0:
    # As a terminal's first process finds them, not as Python and a script's background left them.
    for signal_number in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(signal_number, signal.SIG_DFL)
    os.setsid()
    fcntl.ioctl(side, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(side, fd)
    os.close(side)
    os.close(master)
    try:
        os.execvp(command[0], command)
    finally:
        os._exit(127)
os.close(side)
with open(os.path.join(folder, "pty.new"), "w") as named:
    named.write(path + "\n")
os.rename(os.path.join(folder, "pty.new"), os.path.join(folder, "pty"))
# Opened for writing too, so that a writer coming and going is no end of what is typed.
keys = os.open(os.path.join(folder, "keys"), os.O_RDWR)
shown = open(os.path.join(folder, "terminal"), "ab", buffering=0)
while True:
    ready, _, _ = select.select([master, keys], [], [])
    if keys in ready:
        typed = os.read(keys, 4096)
        while typed:
            typed = typed[os.write(master, typed):]
    if master in ready:
        try:
            drawn = os.read(master, 4096)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            drawn = b""
        if not drawn:
            break
        shown.write(drawn)
_, status = os.waitpid(child, 0)
code = 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
with open(os.path.join(folder, "status.new"), "w") as ended:
    ended.write("%d\n" % code)
os.rename(os.path.join(folder, "status.new"), os.path.join(folder, "status"))
