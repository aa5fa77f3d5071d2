// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
#pragma once

// A new zero-terminated text in a malloc'ed block (release with free());
// null when the block cannot be allocated.
char *Base64Encode(const void *bytes, int count);
// Decodes in place; the number of bytes written over the start of text, or
// -1 at the first character outside the alphabet.
int Base64Decode(char *text, int count);
