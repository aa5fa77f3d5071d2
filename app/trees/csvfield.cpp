/*
 * Turns a table model into CSV text lines, passing each header title and cell through csvField so
 * that commas, quotes and line breaks stay inside their field.
 */
#include "csvfield.h"

#include <QStandardItemModel>

namespace {
// A spreadsheet reads a cell that starts with one of these as a formula. A
// lone "-", the tables' mark for no value, runs nothing and stays.
bool startsLikeFormula(const QString &text)
{
    static const QString kLeads = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kLeads.contains(text.front()) && text != QLatin1String("-");
}
} // namespace

QString csvField(const QString &text)
{
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,B becomes
    // "'=A1,B".
    QString cell = startsLikeFormula(text) ? QLatin1Char('\'') + text : text;
    const bool special = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))
                         || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
    if (!special)
        return cell;
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QStringList csvLines(const QStandardItemModel &model, const QList<int> &columns)
{
    auto lineOf = [&](auto cellText) {
        QString line;
        for (int c : columns)
            line += csvField(cellText(c)) + QLatin1Char(',');
        return line + QLatin1Char('\n');
    };
    QStringList lines;
    lines << lineOf([&](int c) { return model.headerData(c, Qt::Horizontal).toString(); });
    for (int row = 0; row < model.rowCount(); ++row) {
        lines << lineOf([&](int c) { return model.index(row, c).data().toString(); });
        // Child rows hang from the item in column 0; a row without that item contributes only its
        // own line.
        const QStandardItem *first = model.item(row, 0);
        for (int child = 0; first && child < first->rowCount(); ++child) {
            lines << lineOf([&](int c) {
                const QStandardItem *cell = first->child(child, c);
                // A missing child cell still yields an empty field, which keeps the later columns
                // in place.
                return cell ? cell->text() : QString();
            });
        }
    }
    return lines;
}
