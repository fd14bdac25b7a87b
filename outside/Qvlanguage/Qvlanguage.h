#pragma once

// The conversion library: simplified Chinese (GB text) to traditional
// Chinese (BIG5 text) and back, with OpenCC's Taiwan standard. Texts are
// UTF-8. The result is created by the library with malloc and released by
// the caller with free (or FreeText); the empty text gives the empty text.
// Each direction's converter is built once, on first use.

extern "C" {
void GBtoBIG5(const char* source, char** result);
void BIG5toGB(const char* source, char** result);
// Kept for callers that look them up; they do nothing.
int GetBIG5Data();
int GetGBData();
int SaveOrder();
void FreeText(char* text);
}
