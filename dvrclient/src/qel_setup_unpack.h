// Unpacking the setup archive: each name and a line end to out, then
// "\nEverything is Ok\n" and 0, or "\nERROR: ...\n" and 1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qelint {

// A file the unpacking wrote: its name in the archive and the SHA-256 of
// the bytes written.
struct qel_unpacked_file {
    std::string name;
    std::string sha256;
};

// The 7z archive that archive_fd holds (read from its start) into the folder
// open as folder_fd. Only folders and regular files are made, below the
// folder, with modes of our own (0700 folders and files the archive marks
// executable, 0600 other files); a name that is there already is replaced,
// never written through. written, when given, lists the files.
int qel_setup_unpack_fd(int folder_fd, int archive_fd, FILE *out, std::vector<qel_unpacked_file> *written);
// The same by paths, without any trust check.
int qel_setup_unpack_to(const char *folder, const char *archive_path, FILE *out);

} // namespace qelint
