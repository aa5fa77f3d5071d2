// One field of the CSV files the status and log tables write.
#pragma once

#include <QString>

// A text that holds a comma, a double quote or a line break is enclosed in
// double quotes with its own quotes doubled (RFC 4180), so it cannot split
// into several columns or lines; every other text is kept as it is.
QString csvField(const QString &text);
