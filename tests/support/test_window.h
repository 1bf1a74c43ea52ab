// The game window of a test program that draws with the game's own code and
// reads the pixels back (the screenshot tests).
#pragma once

// Opens (or reopens) the window at w x h pixels with the drawing space set
// up, and reloads what belongs to a window: the console's font and panel and
// the game's pictures, with `menus` the menu pictures too. False when the
// window does not open.
bool test_openGameWindow(int w, int h, bool menus = false);
