// Removes Wine's own tray window from the session, as on a machine where
// Corvane is the shell. Exit code 0 when no foreign tray window is left.
#include "tests/support/wine_tray.h"

int main() { return VacateWineTray() ? 0 : 1; }
