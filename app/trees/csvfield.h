// One field of the CSV files the status and log tables write.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QStandardItemModel;

// A text that holds a comma, a double quote or a line break is enclosed in
// double quotes with its own quotes doubled (RFC 4180), so it cannot split
// into several columns or lines. A text that a spreadsheet would run as a
// formula (it starts with =, +, -, @, a tab or a carriage return) gets a
// leading "'" first (a lone "-", the mark for no value, does not). Every
// other text is kept as it is.
QString csvField(const QString &text);

// The lines of a CSV file of the model's columns: the header titles, then
// each top-level row followed by its child rows, every field closed by a
// comma and every line by "\n".
QStringList csvLines(const QStandardItemModel &model, const QList<int> &columns);
