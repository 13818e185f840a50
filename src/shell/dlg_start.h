#pragma once
// The start-up and end of the shell's dialogs and users, run by the program entry (and by tests) after
// the face start-up: the message box's pictures and the sounds are registered, the themed message box
// fills the message hooks (unless "Use Windows Message Boxes" is set), the users object is made, and the
// hooks that lower units leave to the shell are filled (the errors report, the HTML choice pages, the
// web links of the information pages, the installation's role, the edits' text input and period dialog, the theme folders' open and new
// dialogs).

void InitShell();
// Closes the status window and the progress dialog, frees the users and empties the hooks.
void DoneShell();
