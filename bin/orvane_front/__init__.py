"""bin/orvane's parts, one job each:
main (the steps), command_line (what the arguments are), layout (where
the Windows trees are), plugin_lookup and pe_machine (which orvane.exe a
plug-in needs), windows_line and wine_paths (paths in Windows form and
back), wine_env and wine_prefix (running under Wine, the Wine prefix),
exe_run (running orvane.exe and passing on its output), chatter (orvane's
lines among Wine's), screen (the terminal), signals (Ctrl-C and SIGTERM),
encode and info_lines (encoded outputs through ffmpeg), plugins_listing
(both trees' plug-ins in one list), exit_codes.
"""
