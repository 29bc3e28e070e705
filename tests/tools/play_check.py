#!/usr/bin/env python3
"""orvane play as a user meets it: a real window under a virtual X display
(Xvfb) with Wine's X11 driver, found with xdotool, driven with its keys, and
checked by pixel in screenshots of the screen (ImageMagick's import).

    play_check.py BIN SCRATCH PREFIX

BIN is a Windows build's bin folder (orvane.exe, Orvane.ax, the plug-ins,
probe_holder.exe), SCRATCH a folder for this run, PREFIX the X11 Wine prefix
(made on first use, shared with the page picture). One run of orvane play
on a small clip, in steps: the window shows the effect's colours and the
title its parameter's display text; keys change a parameter as it says; the
property page opens over the playing video, where a typed path and Apply
switch the plug-in while it plays, OK closes it and Cancel changes nothing;
n 200 times in a row switches the plug-in live, each switch in the probe's
log; a switch to a plug-in that needs two inputs is refused in one line and
the video goes on unprocessed; pause and step; q ends it with exit code 0 and
nothing left.

The clip's frame n is R = 8 n, G = 0x40, B = 0x60 (32 frames at 10 fps,
looped), so G and B tell the effect and R tells the frame.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

WIDTH, HEIGHT, FRAMES, FPS = 160, 120, 32, 10
GREEN, BLUE = 0x40, 0x60
PROBE_XOR = 0x0F
CHANNEL = "orvane-play-check-%d" % os.getpid()
GUARD = 60  # seconds: a bound on waits that end far sooner, not a measurement

here = os.path.dirname(os.path.abspath(__file__))
scripts_lib = os.path.join(here, "..", "..", "scripts", "lib")


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def write_clip(path):
    """An uncompressed RGB24 AVI, bottom-up BGR rows (the platform's splitter reads it)."""
    row = WIDTH * 3
    size = row * HEIGHT
    frames = b"".join(b"00db" + struct.pack("<I", size) + bytes((BLUE, GREEN, 8 * n)) * (WIDTH * HEIGHT)
                      for n in range(FRAMES))
    movi = b"LIST" + struct.pack("<I", 4 + len(frames)) + b"movi" + frames
    index = b"".join(b"00db" + struct.pack("<III", 0x10, 4 + n * (8 + size), size) for n in range(FRAMES))
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // FPS, size * FPS, 0, 0x10, FRAMES, 0, 1, size, WIDTH, HEIGHT,
                       0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, FPS, 0, FRAMES, size, 0xFFFFFFFF,
                       0, 0, 0, WIDTH, HEIGHT)
    strf = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, size, 0, 0, 0, 0)

    def chunk(tag, data):
        return tag + struct.pack("<I", len(data)) + data

    strl = b"LIST" + struct.pack("<I", 4 + 8 + len(strh) + 8 + len(strf)) + b"strl" + chunk(b"strh", strh) + \
        chunk(b"strf", strf)
    hdrl_body = b"hdrl" + chunk(b"avih", avih) + strl
    body = b"AVI " + b"LIST" + struct.pack("<I", len(hdrl_body)) + hdrl_body + movi + chunk(b"idx1", index)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


class Screen:
    def __init__(self, scratch):
        self.scratch = scratch
        self.shots = 0

    def shot(self):
        """The screen as rows of RGB bytes; each picture is kept in SCRATCH for a look."""
        self.shots += 1
        png = os.path.join(self.scratch, "shot-%02d.png" % self.shots)
        subprocess.run(["/usr/bin/import", "-display", os.environ["DISPLAY"], "-window", "root", png], check=True)
        raw = subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"], check=True,
                             stdout=subprocess.PIPE).stdout
        return Picture(raw, png)


class Picture:
    def __init__(self, raw, png, width=800):
        self.raw, self.png, self.width = raw, png, width

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.raw[offset:offset + 3])


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          universal_newlines=True).stdout.strip()


def window_named(pattern):
    found = xdotool("search", "--onlyvisible", "--name", pattern)
    return found.split()[0] if found else None


def geometry(window):
    values = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def wait_for(what, predicate, guard=GUARD):
    deadline = time.time() + guard
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    fail("waited %d s for %s" % (guard, what))


def close(value, expected, slack=1):
    return all(abs(a - b) <= slack for a, b in zip(value, expected))


class Probe:
    """probe_holder.exe: the probe's channel, XOR answer and counts."""

    def __init__(self, bin_dir, env):
        self.process = subprocess.Popen(["wine", os.path.join(bin_dir, "probe_holder.exe"), str(PROBE_XOR), str(WIDTH),
                                         str(HEIGHT)], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        universal_newlines=True)
        if self.read_line() != "ready":
            fail("probe_holder did not start")

    def read_line(self):
        return self.process.stdout.readline().strip()

    def counts(self):
        self.process.stdin.write("counts\n")
        self.process.stdin.flush()
        return {key: int(value) for key, value in re.findall(r"(\w+)=(\d+)", self.read_line())}

    def close(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        self.process.wait(timeout=GUARD)


def run_checks(bin_dir, scratch, env):
    clip = os.path.join(scratch, "clip.avi")
    write_clip(clip)
    plugins = os.path.join(scratch, "plugins")
    os.makedirs(plugins)
    for name in ("invert.dll", "invert_all_plugin.dll", "probe_plugin.dll"):
        shutil.copy(os.path.join(bin_dir, name), plugins)
    screen = Screen(scratch)
    probe = Probe(bin_dir, env)
    errors = open(os.path.join(scratch, "play.err"), "w+")
    player = subprocess.Popen(["wine", os.path.join(bin_dir, "orvane.exe"), "play", "--loop", "--plugin",
                               windows_path(os.path.join(plugins, "invert.dll")), "--param", "Amount=1",
                               windows_path(clip)], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        window = wait_for("the player's window", lambda: window_named(" - orvane play$"))
        title = lambda: xdotool("getwindowname", window)
        running = lambda: "(paused)" not in title() and "(stopped)" not in title()
        x, y, width, height = geometry(window)
        centre = (x + width // 2, y + height // 2)
        colour = lambda: screen.shot().at(*centre)[1:]  # G and B: the effect's mark
        key = lambda *keys: xdotool("key", "--window", window, "--delay", "30", *keys)
        xdotool("windowfocus", "--sync", window)

        # The effect's colours in the window: invert at Amount 1, its display text in the title.
        wait_for("the inverted picture", lambda: colour() == (255 - GREEN, 255 - BLUE))
        if not re.match(r"Invert - Amount 1\.00 \d", title()):
            fail("title %r" % title())
        print("window %s at %d,%d %dx%d shows the effect" % (window, x, y, width, height), flush=True)

        # Keys change the parameter, and the picture as the parameter says:
        # 16 steps of 1/32 down is Amount 0.5, invert's flat grey; 0 is the
        # default again; two steps of 1/256 show as 0.99 (two of 1/32: 0.94).
        amount = lambda text: lambda: re.search(r" - Amount %s \d" % re.escape(text), title())
        key(*["Left"] * 16)
        wait_for("Amount 0.50 in the title", amount("0.50"))
        wait_for("the grey of Amount 0.5", lambda: close(colour(), (128, 128)))
        key("0")
        wait_for("the default again", lambda: amount("1.00")() and colour() == (255 - GREEN, 255 - BLUE))
        key("shift+Left", "shift+Left")
        wait_for("two fine steps", amount("0.99"))
        key("0")
        wait_for("the default again", amount("1.00"))
        print("keys change Amount: 0.50 is grey, 0 resets, shift is finer", flush=True)

        # The property page over the playing video, dragged by its caption
        # off the video's left side (Wine does not follow an unmanaged window
        # moved behind its back: its clicks would miss).
        def open_frame():
            key("o")
            frame = wait_for("the property frame", lambda: window_named("Orvane Filter"))
            fx, fy, fwidth, _ = geometry(frame)
            grip = (fx + fwidth // 2, fy + 10)
            xdotool("mousemove", "--sync", str(grip[0]), str(grip[1]), "mousedown", "1")
            for step in range(1, 11):
                xdotool("mousemove", "--sync", str(grip[0] + (x + width // 3 - fx) * step // 10),
                        str(grip[1] + (y + height // 3 - fy) * step // 10))
            xdotool("mouseup", "1")
            wait_for("the frame beside the video", lambda: geometry(frame)[:2] == (x + width // 3, y + height // 3))
            return frame

        frame = open_frame()
        fx, fy, fwidth, fheight = geometry(frame)
        inside_video = (x + 12, y + height // 2)  # left of the frame
        page_face = (fx + fwidth // 2, fy + fheight * 3 // 4)  # below the box, above the buttons
        first = wait_for("the video beside the page and the page over it", lambda: (lambda shot: shot.at(
            *inside_video)[1:] == (255 - GREEN, 255 - BLUE) and shot.at(*page_face)[1:] != (255 - GREEN, 255 - BLUE)
            and shot)(screen.shot()))
        # Frames go on behind the page: the frame number (R) moves; the graph stays running.
        wait_for("the video playing behind the page",
                 lambda: screen.shot().at(*inside_video)[0] != first.at(*inside_video)[0])

        # The frame's parts, where a 404 x 303 frame has them.
        click = lambda px, py: xdotool("mousemove", "--sync", str(fx + fwidth * px // 404),
                                       str(fy + fheight * py // 303), "click", "1")
        box, ok, cancel, apply = (245, 133), (160, 281), (255, 281), (349, 281)

        def type_path(frame, name):
            # A synthetic key can be lost on a loaded display: what reached
            # the box is read back, and typed again when it differs.
            path = windows_path(os.path.join(plugins, name))
            for _ in range(3):
                # Unmanaged windows get the keyboard only when given it.
                xdotool("windowfocus", "--sync", frame)
                click(*box)
                xdotool("key", "End", "shift+Home")
                xdotool("type", "--delay", "5", path)
                typed = subprocess.run(["wine", os.path.join(bin_dir, "edit_text.exe"), "Orvane Filter"], env=env,
                                       stdout=subprocess.PIPE, universal_newlines=True).stdout.rstrip("\r\n")
                if typed == path:
                    return
                print("the box holds %r after typing %r: typed again" % (typed, path), flush=True)
            fail("the box never held %r" % path)

        # A path typed in the box and Apply switch the plug-in while the video plays.
        before = probe.counts()
        type_path(frame, "probe_plugin.dll")
        click(*apply)
        probe_colours = (GREEN ^ PROBE_XOR, BLUE ^ PROBE_XOR)
        applied = wait_for("the probe's colours beside the page", lambda: (lambda shot: shot.at(
            *inside_video)[1:] == probe_colours and shot)(screen.shot()))
        wait_for("the video playing on after Apply",
                 lambda: screen.shot().at(*inside_video)[0] != applied.at(*inside_video)[0])
        wait_for("the probe's name in the title", lambda: title().startswith("Orvane Probe "))
        if not running():
            fail("the graph left Running: %r" % title())
        counts = probe.counts()
        if counts["instances"] != before["instances"] + 1 or counts["flagged"] != 0:
            fail("probe log after Apply: %s, before it %s" % (counts, before))
        if window_named("Orvane Filter") is None:
            fail("Apply closed the frame")
        click(*ok)
        wait_for("OK to close the frame", lambda: window_named("Orvane Filter") is None)

        # An edit given up with Cancel changes nothing: the probe goes on
        # processing, its instance stays, the title and the colours stay.
        frame = open_frame()
        type_path(frame, "invert.dll")
        click(*cancel)
        wait_for("Cancel to close the frame", lambda: window_named("Orvane Filter") is None)
        before = probe.counts()
        wait_for("probe frames after Cancel", lambda: probe.counts()["frames"] > before["frames"] + 3)
        if probe.counts()["instances"] != counts["instances"] or colour() != probe_colours:
            fail("Cancel changed the plug-in: %s, colours %s" % (probe.counts(), colour()))
        if not title().startswith("Orvane Probe ") or not running():
            fail("title after the page %r" % title())
        print("the page over the playing video: Apply switched to the probe, OK closed, Cancel changed nothing",
              flush=True)

        # n once, then 200 times in a row: probe, invert, invert_all, probe
        # ... ends on the probe, made for the clip's frames at every third switch.
        xdotool("windowfocus", "--sync", window)
        key("n")
        wait_for("invert after n", lambda: colour() == (255 - GREEN, 255 - BLUE) and title().startswith("Invert"))
        base = probe.counts()["instances"]
        key_fast = ["--window", window, "--delay", "5"] + ["n"] * 200
        xdotool("key", *key_fast)
        wait_for("67 probe instances", lambda: probe.counts()["instances"] >= base + 67)
        wait_for("the probe's colours", lambda: colour() == probe_colours)
        counts = probe.counts()
        if counts["total"] > 4096:
            fail("the probe kept only the first 4096 of %d calls" % counts["total"])
        if counts["instances"] != base + 67 or counts["flagged"] != 0:
            fail("probe log after 200 switches: %s (%d instances before)" % (counts, base))
        if not title().startswith("Orvane Probe"):
            fail("title after 200 switches %r" % title())
        if player.poll() is not None:
            fail("orvane play ended during the switches")
        frames_before = counts["frames"]
        wait_for("frames after the switches", lambda: probe.counts()["frames"] > frames_before + 5)
        print("200 live switches: %s" % counts, flush=True)

        # A plug-in that needs two input frames is refused on a switch: named
        # in one line, and the video goes on unprocessed. Copied in now (the
        # folder is read at each switch), it comes after the probe.
        shutil.copy(os.path.join(bin_dir, "two_inputs_plugin.dll"), plugins)
        mixer_lines = lambda: [line for line in open(errors.name).read().splitlines() if "two_inputs_plugin" in line]
        key("n")
        wait_for("the unprocessed picture", lambda: colour() == (GREEN, BLUE))
        wait_for("a line naming the mixer", mixer_lines)
        if len(mixer_lines()) != 1 or "needs 2 input frames at once" not in mixer_lines()[0] or \
                "the video goes on unprocessed" not in mixer_lines()[0]:
            fail("what orvane play said of the mixer: %r" % mixer_lines())
        key("p")
        wait_for("the probe's colours again", lambda: colour() == probe_colours)
        print("n to a plug-in that needs two inputs: %s" % mixer_lines()[0].strip(), flush=True)

        # Pause and step: the frame number stays, then moves by one each way.
        frame_number = lambda: (screen.shot().at(*centre)[0] ^ PROBE_XOR) // 8
        key("space")
        wait_for("(paused) in the title", lambda: "(paused)" in title())
        time.sleep(0.5)  # the frame the renderer holds when it pauses may follow the title
        paused_at = frame_number()
        time.sleep(0.5)
        if frame_number() != paused_at:
            fail("the picture moved while paused")
        if paused_at >= FRAMES - 2:
            key("comma")
            paused_at = wait_for("a step back", lambda: frame_number() == paused_at - 1 and paused_at - 1)
        key("period")
        wait_for("a step to frame %d" % (paused_at + 1), lambda: frame_number() == paused_at + 1)
        key("comma")
        wait_for("a step back to frame %d" % paused_at, lambda: frame_number() == paused_at)
        print("paused at frame %d, stepped forward and back" % paused_at, flush=True)

        # q ends it, with exit code 0 and its window gone.
        key("q")
        code = player.wait(timeout=GUARD)
        if code != 0:
            fail("orvane play exited %d" % code)
        if window_named(" - orvane play$"):
            fail("the window is still there")
    finally:
        if player.poll() is None:
            player.kill()
        probe.close()
        errors.seek(0)
        said = errors.read()
        if said:
            print("orvane play said:\n" + said, flush=True)
    print("q ended orvane play with exit code 0", flush=True)


def main(argv):
    bin_dir, scratch, prefix = (os.path.abspath(arg) for arg in argv)
    if os.environ.get("ORVANE_PLAY_DISPLAY") != "xvfb":
        os.environ["ORVANE_PLAY_DISPLAY"] = "xvfb"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 800x600x24", sys.executable,
                               os.path.abspath(__file__)] + argv)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    env = dict(os.environ, ORVANE_WINEPREFIX=prefix, ORVANE_PROBE_CHANNEL=CHANNEL)
    # The project's Wine environment and the X11 prefix, as the scripts make them.
    shell = 'source "$1/wine-env.sh" && source "$1/wine-prefix.sh" && orvane_make_wine_prefix x11 >&2 && env -0'
    made = subprocess.run(["bash", "-c", shell, "bash", scripts_lib], env=env, stdout=subprocess.PIPE)
    if made.returncode != 0:
        fail("the X11 Wine prefix could not be made")
    env = dict(item.split("=", 1) for item in made.stdout.decode().split("\0") if "=" in item)
    # Orvane.ax is not registered: orvane.exe takes the one beside it and
    # offers its page's class to the property frame itself.
    try:
        run_checks(bin_dir, scratch, env)
    finally:
        subprocess.run(["wineserver", "-k"], env=env)


if __name__ == "__main__":
    main(sys.argv[1:])
