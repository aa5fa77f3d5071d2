#pragma once

// Index of the first occurrence of pattern in data (Boyer-Moore-Horspool);
// -1 when absent, empty, or longer than the data.
int FindBytes(const void *data, int dataLength, const void *pattern, int patternLength);
