#include "ddvrlstexts.h"

namespace PDICOMMON {

QString DdvrlsResultText(int code)
{
    static const char *const kTexts[] = {
        "No error",
        "Invalid password",
        "Server busy",
        "Server maintenance",
        "Duplicated id",
        "Not registered dvr",
        "Not initialized account",
        "Invalid message code",
        "Invalid id",
        "DVR IP information is not ready.",
        "Email address is not match.",
    };
    if (code >= 0 && code < int(sizeof kTexts / sizeof kTexts[0]))
        return QString::fromLatin1(kTexts[code]);
    return QString();
}

} // namespace PDICOMMON
