"""bin/orvane --help: the commands as bin/orvane takes them on Linux, and the
exit codes."""
from . import containers, exit_codes

USAGE = f"""orvane: applies a FreeFrame 1.0 video effect (a Windows DLL) to a video file, on Linux.

Usage:
  orvane apply --plugin PLUGIN [--param P=VALUE ...] [--quiet] [--force] [--timeout SECONDS]
               [--decode ffmpeg|platform] INPUT OUTPUT [-- FFMPEG-OPTIONS ...]
      ffmpeg reads INPUT (- for standard input), runs its video through the effect and
      writes OUTPUT, keeping the timing, rotation, interlacing, colours and streams ffmpeg
      keeps; the effect runs in a frame worker under Wine (the orvane frei0r filter).
        OUTPUT{', '.join(ext for ext in containers.LISTED if ext != '.avi')} (or any extension ffmpeg writes)
                    encoded by ffmpeg, with INPUT's sound (copied when the container
                    takes it, else encoded).
        OUTPUT.avi  uncompressed RGB24 video, with INPUT's sound (PCM, MP3, AC-3 copied;
                    anything else as PCM).
        -           the processed frames on standard output, nothing else: raw BGR24,
                    top-down, rows of 3 x width bytes with no padding, one frame after
                    another, every decoded frame once (orvane info gives the size and rate).
      FFMPEG-OPTIONS are ffmpeg's output options, as on its own command line, after
      orvane's (so they win): -- -ss 5 -t 10 -c:v libx265 -crf 20 -map 0:v -map 0:a -an.
      Their -vf runs after the effect, on its result; their -pix_fmt is the format written.
      --plugin PLUGIN      a plug-in file, or a NAME found as NAME.dll in the folders of
                           ORVANE_PLUGIN_PATH (':'-separated), then in dist/win32/plugins and
                           dist/win64/plugins, then in the current folder.
      --param P=VALUE      sets the plug-in's parameter P (its index, or its name in any
                           case) to VALUE (0..1) before the first frame; once per parameter.
      --quiet, -q          prints nothing but errors (no progress, no summary).
      --force, -f, -y      replaces OUTPUT if it exists.
      --timeout SECONDS    gives up when nothing happens for SECONDS (default 30; 0: never).
      --decode platform    reads INPUT with the platform's decoders under Wine instead
                           (orvane.exe apply, for what ffmpeg cannot read).
      OUTPUT appears only when it is complete: it is written beside it as
      OUTPUT.orvane-PID.tmp.EXT, checked (its frames and sound read back) and renamed
      only at the end of the run's own success path (with --decode platform: on
      orvane.exe's completion record, never on its exit code alone). A failure, a
      signal before the rename, or a plug-in that crashes or ends the process removes
      it; one left by a bin/orvane killed outright goes with the next run to OUTPUT.
  orvane info [--decode ffmpeg|platform] INPUT
      What apply delivers of INPUT, as key=value lines: width, height (upright),
      frame_rate, frame_count (exact: counted where the container does not say),
      row_order (of the frames on standard output), audio.
  orvane play [--plugin PLUGIN] [--param P=VALUE ...] [--loop] [--start TIME] INPUT
      Plays INPUT through the plug-in in a window, with its sound (the platform decodes
      it); needs a display. Keys: o the property page, up/down/left/right a parameter,
      n/p the next/previous plug-in, b bypass, space pause, q quit (docs/play.md lists all).
  orvane params --plugin PLUGIN
      Lists the plug-in's parameters: index, name, default and its display text.
  orvane plugins
      Lists the plug-ins --plugin NAME finds: file, FreeFrame name, 32/64-bit,
      parameters, whether it takes 24-bit frames, whether it loads.
  orvane --version, orvane --help

bin/orvane runs the 32-bit or the 64-bit Windows side (the plug-in's PE header decides)
under Wine, in a prefix of its own, $XDG_DATA_HOME/orvane/wine (~/.local/share/orvane/wine;
play's is wine-x11 beside it), made on first use. It shows only orvane's own lines; in
addition:
  --verbose   also shows what ffmpeg, Wine and the platform print.

Exit codes:
""" + "".join(f"  {code:3d}  {meaning}\n" for code, meaning in exit_codes.MEANINGS)
