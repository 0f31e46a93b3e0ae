// The command line as every PC form of the program takes it: --help and
// --version answered, anything else refused in one line.
#pragma once

// True for --help and --version.
bool OpzioneComune(const char* argomento);

// Answers --help (`uso` prints the usage) or --version (one line:
// `programma`, "(M90)" and the package's version) on standard output.
// Returns the exit status: 0, or 1 when standard output did not take it.
int RispondiOpzione(const char* argomento, const char* programma, void (*uso)());

// The one line on standard error for an argument the program does not
// take, the argument shown with its control bytes escaped. Returns 2.
int ArgomentoIgnoto(const char* programma, const char* argomento);
