#pragma once
// The HTML template sets the program ships ("Pages Set1" ...): registered from the program's resources
// and written into the configuration folder's template folder, a set at a time, where that set's folder
// is missing (a set the user already has, changed or not, is left alone).

// Registers the shipped sets' files in the resource registry (made at build time).
void RegisterTemplateSets();
// Writes every shipped set whose folder is missing; the number of sets written.
int WriteMissingTemplateSets();
