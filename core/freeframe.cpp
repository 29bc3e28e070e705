// The FreeFrame ABI header is checked for layout wherever the core builds.
#include "freeframe.h"
