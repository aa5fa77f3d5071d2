// Diagnostics of Devport3's session objects: category "orv.devport3" (the
// PWT sessions below them log as "orv.devport3.pwt").
#pragma once

#include <QLoggingCategory>

namespace devport3 {

Q_DECLARE_LOGGING_CATEGORY(lcDevport3)

} // namespace devport3
