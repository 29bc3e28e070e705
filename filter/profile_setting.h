/*
 * The plug-in path remembered between uses, in the user's profile (WIN.INI):
 * section "Orvane", key "param1". Read when a filter is created, written when
 * it is destroyed.
 */
#ifndef ORVANE_FILTER_PROFILE_SETTING_H
#define ORVANE_FILTER_PROFILE_SETTING_H

#include "orvane.h"

// Fills path with the remembered text, cut as PluginPath says; empty when the
// key is missing or the profile cannot be read.
void ReadRememberedPluginPath(PluginPath* path);

// Writes the text of path (which holds a NUL) as the remembered value, empty
// or not; a profile that cannot be written loses it silently.
void WriteRememberedPluginPath(const PluginPath& path);

#endif
