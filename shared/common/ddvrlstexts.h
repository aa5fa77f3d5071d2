// The texts of the DVR name server's result codes, which both the
// registration lookup and the recorder's own name-server session show.
#pragma once

#include <QString>

namespace PDICOMMON {

// The text of result code 0..10; a null string for any other code.
QString DdvrlsResultText(int code);

} // namespace PDICOMMON
