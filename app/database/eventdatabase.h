// "EventDatabase.db3": opened at start-up and given its one table. Nothing
// reads or writes event rows in it.
#pragma once

#include "dblibrary_p.h"

#include <QObject>
#include <QStringList>

namespace Database {

class QEventDatabase : public QObject {
    Q_OBJECT
public:
    static QEventDatabase *instance();

    // Binds the database-manager library from the program's folder.
    explicit QEventDatabase(QObject *parent = nullptr);
    // Binds it from libraryFolder instead.
    QEventDatabase(const QString &libraryFolder, QObject *parent);
    ~QEventDatabase() override;

    bool open(const QString &path, const QString &driver, const QString &userName = QString(),
              const QString &password = QString(), const QString &hostName = QString(),
              const QString &connectOptions = QString());
    bool hasManager() const { return m_db.hasManager(); }
    QStringList tableNames();
    void createTables();

private:
    DbLibrary m_db;
};

} // namespace Database
