#pragma once
// What the user texts of errors need to know of core control's errors: the
// core's error codes and messages, the missing age secret key, and failed
// requests (of the app's HTTP clients or made by the core for the app).

// Fills core control's entries of errorTextSources() (l10n/error_texts.h).
// It runs by itself when the program starts, in every program that can raise
// a core error; calling it again changes nothing.
void installCoreErrorTextSources();
