"""Helpers shared by the tests that drive the kavrel program: running it on a script, free ports."""
import os
import socket
import subprocess
import tempfile


def environment():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    return env


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_script(kavrel, script, cwd=None, extra_files=None):
    """Starts kavrel on `script` (the text of main.cs) in a fresh folder (or `cwd`); the process
    and the folder object, which the caller keeps alive until the process has ended."""
    folder = None
    if cwd is None:
        folder = tempfile.TemporaryDirectory()
        cwd = folder.name
    with open(os.path.join(cwd, "main.cs"), "w") as f:
        f.write(script)
    for name, text in (extra_files or {}).items():
        with open(os.path.join(cwd, name), "w") as f:
            f.write(text)
    proc = subprocess.Popen([kavrel], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env=environment())
    return proc, folder


def finish(proc, folder=None, timeout=30):
    """The program's output once it ends (killed after `timeout` seconds, which the output tells);
    then the folder start_script made goes."""
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        out += "\n<killed after %d s>" % timeout
    if folder is not None:
        folder.cleanup()
    return out
