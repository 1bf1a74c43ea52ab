// The menus: program-wide flags that select game or menu each frame.
#include "ui/ui.h"

unsigned char ui_clientRunning;
unsigned char ui_quitNow;
int ui_place;
