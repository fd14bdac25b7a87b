#pragma once

// The conversion library: simplified Chinese (GB text) to traditional
// Chinese (BIG5 text) and back, with OpenCC's Taiwan standard. Texts are
// UTF-8. The result is created by the library with malloc and released by
// the caller with free (or FreeText); the empty text gives the empty text.
//
// OpenCC's configurations s2tw.json and tw2s.json are taken from the folder
// HALVEX_OPENCC_DIR when that is set, else from OpenCC's own data folder.

extern "C" {
// Loads the tables of both directions: 1 when they are ready, 0 when they
// cannot be loaded (the reason goes to standard error). The binding calls it
// right after loading the library and treats 0 as a failed load, so a
// library without its tables never passes texts through unconverted.
int LoadTables();
void GBtoBIG5(const char* source, char** result);
void BIG5toGB(const char* source, char** result);
// Kept for callers that look them up; they do nothing.
int GetBIG5Data();
int GetGBData();
int SaveOrder();
void FreeText(char* text);
}
