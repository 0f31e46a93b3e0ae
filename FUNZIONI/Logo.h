// The logo picture: 24 rows of 32 bytes, of which rows 0 to 22 are shown.
#pragma once

enum { RIGHE_LOGO = 24, BYTE_RIGA_LOGO = 32, RIGHE_LOGO_MOSTRATE = 23 };

// Fills the buffer from the file, byte by byte; what the file lacks stays 0.
void CaricaImmagineSmall(const char* NomeDelFile, unsigned char Videata[RIGHE_LOGO][BYTE_RIGA_LOGO]);
// Draws rows 0 to 22 from the top of the screen, in the active (large) font.
void VisualizzaImmagineSmall(unsigned char Videata[RIGHE_LOGO][BYTE_RIGA_LOGO]);
