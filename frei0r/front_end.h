/*
 * Where orvane.so finds the front end that starts its workers
 * (`bin/orvane worker`), which keeps every policy of its own: the plug-in's
 * lookup, its bitness, the Wine prefix and environment.
 */
#ifndef ORVANE_FREI0R_FRONT_END_H
#define ORVANE_FREI0R_FRONT_END_H

#include <string>

namespace orvane_bridge {

// ORVANE_FRONT when it is set; else bin/orvane of the repository whose
// dist/frei0r-1/ holds this library; else /usr/bin/orvane (an installed
// system). Empty when none of them is an executable file.
std::string FrontEndPath();

}  // namespace orvane_bridge

#endif
