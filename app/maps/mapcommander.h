// What one map view shows: the key of its map, empty while it shows none.
#pragma once

#include <QObject>
#include <QString>

class MapCommander : public QObject
{
    Q_OBJECT

public:
    explicit MapCommander(QObject *parent = nullptr) : QObject(parent) {}

    void showMap(const QString &mapKey) { m_mapKey = mapKey; }
    QString mapKey() const { return m_mapKey; }
    bool hasMap() const { return !m_mapKey.isEmpty(); }
    // Releases the map shown in the view.
    void clearMap() { m_mapKey.clear(); }

private:
    QString m_mapKey;
};
