// The window's code lives in platform now; this name stays for code written
// before it moved.
#pragma once

#include "platform/video.h"
