#pragma once
// The finance and reports subsystem's answers to the shell: the report windows the menus, the request
// messages and the other windows open.

// Installs the reports object in the shell's reports seam; called once by the program's start-up.
void InstallReports();
