"""bin/orvane's parts, one job each:
main (the steps), command_line and apply_options (what the arguments are),
help_text, layout (where the Windows trees and orvane.so are), exit_codes.
With ffmpeg reading INPUT: ffmpeg_apply (apply: checks, the run, the
read-back and the rename), ffmpeg_command (ffmpeg's arguments: the filter
chain, the colour conversions), ffmpeg_time (what -ss/-t keep), containers
(what each OUTPUT container gets, the sound rules), media_probe (INPUT as
ffprobe sees it), info_command, status_records (what the orvane frei0r
filter reports), worker_command (how the filter starts its frame worker),
wine_server (keeping Wine up between runs), progress.
Through orvane.exe under Wine: plugin_lookup and pe_machine (which orvane.exe
a plug-in needs), windows_line and wine_paths (paths in Windows form and
back), wine_env and wine_prefix (running under Wine, the Wine prefix),
exe_run (running orvane.exe and passing on its output), chatter (orvane's
lines among Wine's), plugins_listing (both trees' plug-ins in one list).
Both: screen (the terminal), signals (Ctrl-C and SIGTERM).
"""
