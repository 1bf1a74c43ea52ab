// The drawing space belongs to the window now; this name stays for code
// written before it moved.
#pragma once

#include "platform/drawing_space.h"
