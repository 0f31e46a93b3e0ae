// The readings file LETTURE.TXT: one reading record per line.
#pragma once

// Appends one record made from the code buffer (130 bytes, the code ended by
// a zero byte). True when the whole record is on the disk; on false nothing
// of it stays in the file.
bool ScriviRecord(const char* szBuffer);

// The number of bytes equal to XXX in the file read as DOS text, 0 when it
// cannot be opened. Wide enough for any file: it does not wrap at 32767.
// A read error ends the count where the data ended.
long ContaRecord(const char* NomeDelFile, char XXX);
