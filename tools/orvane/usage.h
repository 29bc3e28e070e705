/*
 * The text `orvane --help` prints: commands, options and exit codes.
 */
#ifndef ORVANE_TOOLS_USAGE_H
#define ORVANE_TOOLS_USAGE_H

extern const wchar_t kUsageText[];

#endif
