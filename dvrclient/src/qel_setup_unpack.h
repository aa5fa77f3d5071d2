// Unpacking the setup archive: each name and a line end to out, then
// "\nEverything is Ok\n" and 0, or "\nERROR: ...\n" and 1.
#pragma once

#include <cstdio>

int qel_setup_unpack_to(const char *folder, const char *archive_path, FILE *out);
