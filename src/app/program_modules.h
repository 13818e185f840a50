// The program's modules above the data layer, each put in the seams of the layers below it. main() calls
// this after the data layer's own installs; the tests that run the program as a user would call the same,
// so they run with exactly the modules the program has.
#pragma once

void InstallProgramModules();
