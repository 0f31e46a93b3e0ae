// Acquisition: codes scanned or typed on the data-entry page, each appended
// at once to LETTURE.TXT.
#pragma once

// Runs the data-entry page until ESC or F4. Does not return when the
// readings file cannot be opened for appending: the program ends there.
void AccumulaBarcode();

// The data-entry page with the record count; leaves the cursor at the start
// of the entry field.
void DisegnaLaVideata(long ContaLetture);

// The page shown before the program ends on a readings file it cannot write.
void VideataFatalFileError();
