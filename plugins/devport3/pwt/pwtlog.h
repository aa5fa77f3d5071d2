/*
 * Declares lcPwt so that files including this can log.
 */
#pragma once

#include <QLoggingCategory>

namespace devport3 {

Q_DECLARE_LOGGING_CATEGORY(lcPwt)

} // namespace devport3
