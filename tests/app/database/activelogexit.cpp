// orv_activelogexit PATH COUNT: opens the process-wide activity log on PATH,
// queues COUNT entries and leaves main() at once, while the writer is busy.
#include <database/activelogdatabase.h>

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    Database::QActiveLogDatabase *log = Database::QActiveLogDatabase::instance();
    if (!log->open(args.at(1), QStringLiteral("QSQLITE")))
        return 3;
    log->createTables();
    const int count = args.at(2).toInt();
    for (int i = 0; i < count; ++i)
        log->addSystemLog(Database::QActiveLogDatabase::SystemStart, QString::number(i));
    return 0;
}
