#pragma once
// The mail subsystem's object in the shell's mail seam: the program's composer, accounts and mail
// folders behind the main window's Mail menu and send command.

// Installs it; called once by the program's start-up.
void InstallMail();
