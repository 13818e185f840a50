#pragma once
// The message box's pictures ("IMG_INFO" ...) and the program's sounds ("WAV_ASTERISK" ...), drawn and
// made at build time; the shell start-up registers them.

void RegisterShellAssets();
