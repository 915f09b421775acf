#pragma once
// Text helpers shared by every subsystem. Texts are 8-bit (code page 1250).

// -1, 0 or 1; only ASCII A..Z fold to a..z; a text that ends first is the smaller.
int CompareNoCase(const char* a, const char* b);
