#pragma once
// The pictures and texts the program carries for its themed controls, drawn and written by
// resources/make_assets.py at build time and registered in the resource registry by name
// ("FACE_DEF_THEME", "FACE_DEF_SCROLL" ... "LT_Btn", "SBLEFT" ... "GTBUTTON").

// Registers every asset; the face start-up calls it. Calling it again changes nothing.
void RegisterFaceAssets();
