// A configuration database on a real SQLite file, and the sqlite3 tool to
// look at it from outside.
#pragma once

#include <database/configdatabase.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QString>
#include <memory>

// Runs one statement through the sqlite3 command-line tool; stdout trimmed,
// columns separated by "|".
QString sqlite3(const QString &path, const QString &sql);

class ConfigDbTest : public testing::Test {
protected:
    void SetUp() override;
    // Opens a second object on the same file (as a restart would).
    std::unique_ptr<Database::QConfigDatabase> reopen();
    QString sql(const QString &statement) const { return sqlite3(path, statement); }

    QString dir;
    QString path;
    std::unique_ptr<Database::QConfigDatabase> db;
};

// A created database, with a known stored-password key pair for the test.
class CreatedDbTest : public ConfigDbTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Sets a known stored-password key pair (undone with ResetStoredPasswordKeys)
// and deciphers a stored text with it through the OpenSSL command-line tool.
void useKnownPasswordKeys();
QString opensslDecrypt(const QString &stored);

// A SQLite trigger that makes every insert into table fail whose column
// equals literal (SQL text): a real exec failure inside a transaction.
void failInsertsWhere(const QString &path, const QString &table, const QString &column,
                      const QString &literal);
