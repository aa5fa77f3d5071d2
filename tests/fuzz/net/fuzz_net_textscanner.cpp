// Drives the text scanner the way the answer-header scan does, with the
// operations chosen by the input's first bytes.
#include "textscanner.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t ops = data[0];
    const std::size_t tokenSize = data[1] % 16;  // tiny buffers force growth
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    CTextScanner s(tokenSize);
    s.SetCursor(text.c_str());
    s.ClearDelimiters();
    s.MarkDelimiter(',');
    s.MarkDelimiter('=');
    for (int round = 0; round < 64 && !s.AtEnd(); ++round) {
        const char *before = s.Cursor();
        switch ((ops >> (round % 4 * 2)) & 3) {
        case 0:
            s.CopyWhileNotIn(CTextScanner::Digits());
            s.ReadDecimal();
            break;
        case 1:
            s.CopyWhileNotIn(CTextScanner::Blanks());
            s.CopyWhileNotIn(CTextScanner::NonBlanks());
            s.StartsWith("content-length");
            break;
        case 2:
            s.CopyWhileNotIn(s.Delimiters());
            s.Past('"');
            s.Skip(3);
            break;
        default:
            s.CopyUntil(';');
            s.NextLine();
            break;
        }
        if (std::strlen(s.Token()) >= s.TokenCapacity() || s.Cursor() < before
            || s.Cursor() > text.c_str() + text.size())
            __builtin_trap();
    }
    return 0;
}
