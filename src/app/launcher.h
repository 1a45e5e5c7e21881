#pragma once

#include "commandline.h"

// The program body: reads the command line, chooses the platform, makes the application object and
// runs the window or the export. Returns the exit status: 0 done, 1 failed, 2 bad usage.
int runBrivane(int argc, char **argv);

// With the application object made: opens the database given, then either shows the main window
// and runs the event loop until it is closed, or writes the export. Errors go to the user through
// BrivaneApplication::showError for the window and to standard error for an export.
int runSection(const LaunchOptions &options);
