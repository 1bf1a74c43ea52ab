// The main loop's frame pacer.
#pragma once

// Waits until ms milliseconds have passed since the previous call returned
// (the first call returns at once) and returns the tick of the next
// deadline.
int misc_waitFrame(int ms);
