#pragma once
// The networking subsystem in the seams of the layers below it: the data layer's notices, record locks
// and maintenance gate go to the LAN and lock modules, which the main data module makes and frees with
// itself, and its address look-ups and file-transfer client to the address helpers; the shell's log-on
// notices, LAN queue, messages window, LAN settings and the log-on to a database server come here too. The
// program's main() installs both; the data layer's own tests keep the one-computer stand-in.

void InstallNetModules();
