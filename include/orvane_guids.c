/*
 * Definitions of the Orvane GUIDs. A host application may compile this
 * file into its program instead of including <initguid.h> itself.
 */
#include <initguid.h>
#include "orvane.h"
