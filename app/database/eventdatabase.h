// "EventDatabase.db3": opened at start-up and given its one table. Nothing
// reads or writes event rows in it.
#pragma once

#include "dblibrary_p.h"

#include <QObject>
#include <QStringList>

namespace Database {

class QEventDatabase : public QObject, public DbFileAccess {
    Q_OBJECT
public:
    static QEventDatabase *instance();

    // Binds the database-manager library from the program's folder.
    explicit QEventDatabase(QObject *parent = nullptr);
    // Binds it from libraryFolder instead.
    QEventDatabase(const QString &libraryFolder, QObject *parent);
    ~QEventDatabase() override;

    void createTables();
};

} // namespace Database
