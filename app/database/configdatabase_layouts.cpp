// tbl_layouts (with the built-in layouts of a new database) and tbl_favorites.
#include "configdatabase_p.h"

#include <common/customlayout.h>

#include <QDebug>
#include <database/databaselog.h>

namespace Database {

bool QConfigDatabase::readLayouts(QList<TySpLayoutInfo> &out)
{
    return m_db.readRows(
        out, QStringLiteral("SELECT * FROM tbl_layouts WHERE 1 = 1;"), {}, [&](QSqlQuery &q) {
            // Every row becomes a separate shared record. Built-in and custom layouts come back
            // together; only the view_layout code tells them apart.
            TySpLayoutInfo l(new LAYOUT_STRUCT);
            l->layout_index = qint64(m_db.column(q, "layout_index").toInt());
            l->view_layout = m_db.column(q, "view_layout").toInt();
            l->layout_name = m_db.column(q, "layout_name").toString();
            l->layout_xml = m_db.column(q, "layout_xml").toString();
            l->unique_key = m_db.column(q, "unique_key").toString();
            return l;
        });
}

bool QConfigDatabase::insertLayout(const TySpLayoutInfo &layout)
{
    if (!layout)
        return false;
    Transaction t(m_db);
    // The key has to be in the record before the statement runs, since the binder reads it from
    // there. It marks the row for good: updateLayout does not write it.
    layout->unique_key = newUniqueKey();
    qint64 lastId = 0;
    if (!t.run(QStringLiteral("INSERT INTO tbl_layouts ( view_layout, layout_name, layout_xml, "
                              "unique_key ) VALUES ( :view_layout, :layout_name, :layout_xml, "
                              ":unique_key );"),
               [&](QSqlQuery &q) {
                   bindIn(q, ":view_layout", layout->view_layout);
                   bindIn(q, ":layout_name", layout->layout_name);
                   bindIn(q, ":layout_xml", layout->layout_xml);
                   bindIn(q, ":unique_key", layout->unique_key);
               },
               &lastId))
        return false;
    // Gives the record the index that updateLayout and deleteLayout use to find the row, so a
    // record can be edited and saved again without being reloaded.
    layout->layout_index = qint64(int(lastId));
    return t.commit();
}

bool QConfigDatabase::updateLayout(const TySpLayoutInfo &layout)
{
    if (!layout)
        return false;
    // The row is chosen by layout_index, not by view_layout, so the code itself can be changed by
    // an update.
    return m_db.write(QStringLiteral("UPDATE tbl_layouts SET view_layout = :view_layout, layout_name = "
                                     ":layout_name, layout_xml = :layout_xml WHERE layout_index = "
                                     ":layout_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":view_layout", layout->view_layout);
                          bindIn(q, ":layout_name", layout->layout_name);
                          bindIn(q, ":layout_xml", layout->layout_xml);
                          bindIn(q, ":layout_index", layout->layout_index);
                      });
}

bool QConfigDatabase::deleteLayout(int layoutIndex)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_layouts WHERE layout_index = :layout_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":layout_index", layoutIndex); });
}

// False means either that no row has the code or that the query failed. For insertDefaultLayouts
// both lead to an attempt to insert.
bool QConfigDatabase::hasLayoutCode(int viewLayout)
{
    // The code is bound, not pasted into the text.
    int count = 0;
    // COUNT(*) gives exactly one row even for an empty table, so the second function sets count on
    // any successful read.
    if (!m_db.read(QStringLiteral("SELECT COUNT(*) FROM tbl_layouts WHERE view_layout = :view_layout;"),
                   [&](QSqlQuery &q) { bindIn(q, ":view_layout", viewLayout); },
                   [&](QSqlQuery &q) { count = q.value(0).toInt(); }))
        return false;
    return count > 0;
}

// Tells whether the built-in layouts are in the table. A failed read answers false, the same as an
// incomplete set.
bool QConfigDatabase::hasLayouts()
{
    QList<TySpLayoutInfo> layouts;
    if (!readLayouts(layouts))
        return false;
    int builtin = 0;
    for (const TySpLayoutInfo &l : qAsConst(layouts)) {
        // Both ends of the range belong to it. Layouts with other codes are passed over, so any
        // number of custom ones cannot stand in for a built-in one.
        if (l->view_layout >= CCustomLayout::kFirstBuiltinId && l->view_layout <= CCustomLayout::kLastBuiltinId)
            ++builtin;
    }
    // The +1 is needed because the last code counts too: a range from 10 to 12 holds 12 - 10 + 1 =
    // 3 codes.
    return builtin >= CCustomLayout::kLastBuiltinId - CCustomLayout::kFirstBuiltinId + 1;
}

// Adds the built-in layouts that are not yet stored. Codes already present are skipped, so calling
// it again after a partial run fills only the gaps and leaves changed layouts as they are.
void QConfigDatabase::insertDefaultLayouts()
{
    CCustomLayout builtin;
    // Fills the object with the definitions that GetLayout and GetLayoutXml are asked for below,
    // so it must come before the loop.
    builtin.InitDefaultLayouts();
    for (int code = CCustomLayout::kFirstBuiltinId; code <= CCustomLayout::kLastBuiltinId; ++code) {
        if (hasLayoutCode(code))
            continue;
        CLayoutItem item;
        // A code in the range without a definition is passed over silently, so gaps in the
        // numbering are allowed.
        if (!builtin.GetLayout(code, item))
            continue;
        TySpLayoutInfo l(new LAYOUT_STRUCT);
        l->view_layout = code;
        l->layout_name = item.Name;
        builtin.GetLayoutXml(code, l->layout_xml);
        // Each layout is inserted in a transaction of its own. One failure is logged and the loop
        // goes on, so the others are still stored.
        if (!insertLayout(l))
            qCWarning(lcDatabase).noquote() << QStringLiteral("ViewLayout = %1 insert fail").arg(code);
    }
}

bool QConfigDatabase::readFavorites(QList<TySpFavoriteInfo> &out)
{
    return m_db.readRows(
        out, QStringLiteral("SELECT * FROM tbl_favorites WHERE 1 = 1;"), {}, [&](QSqlQuery &q) {
            TySpFavoriteInfo f(new FAVORITE_STRUCT);
            f->favorite_index = qint64(m_db.column(q, "favorite_index").toInt());
            f->favorite_name = m_db.column(q, "favorite_name").toString();
            f->favorite_xml = m_db.column(q, "favorite_xml").toString();
            f->unique_key = m_db.column(q, "unique_key").toString();
            // The query itself asks for no order, so a caller that shows favorites in their stored
            // order has to sort by this field.
            f->sequence = m_db.column(q, "sequence").toInt();
            return f;
        });
}

bool QConfigDatabase::insertFavorite(const TySpFavoriteInfo &favorite)
{
    if (!favorite)
        return false;
    Transaction t(m_db);
    favorite->unique_key = newUniqueKey();
    qint64 lastId = 0;
    // The position is worked out in the statement as the number of favorites plus one: the first
    // one stored in an empty table gets 1.
    if (!t.run(QStringLiteral("INSERT INTO tbl_favorites ( favorite_name, favorite_xml, "
                              "unique_key, sequence ) VALUES ( :favorite_name, :favorite_xml, "
                              ":unique_key, ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_favorites "
                              ") + 1 );"),
               [&](QSqlQuery &q) {
                   bindIn(q, ":favorite_name", favorite->favorite_name);
                   // An empty document is stored as empty text, not NULL.
                   bindIn(q, ":favorite_xml",
                          favorite->favorite_xml.isNull() ? QString(QLatin1String(""))
                                                          : favorite->favorite_xml);
                   bindIn(q, ":unique_key", favorite->unique_key);
               },
               &lastId))
        return false;
    favorite->favorite_index = qint64(int(lastId));
    favorite->sequence = int(lastId);
    return t.commit();
}

bool QConfigDatabase::updateFavorite(const TySpFavoriteInfo &favorite)
{
    if (!favorite)
        return false;
    return m_db.write(QStringLiteral("UPDATE tbl_favorites SET favorite_name = :favorite_name, "
                                     "favorite_xml = :favorite_xml, sequence = :sequence WHERE "
                                     "favorite_index = :favorite_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":favorite_name", favorite->favorite_name);
                          // A null document is swapped for an empty one just as in insertFavorite,
                          // so both writes store the same value for it.
                          bindIn(q, ":favorite_xml",
                                 favorite->favorite_xml.isNull() ? QString(QLatin1String(""))
                                                                 : favorite->favorite_xml);
                          // An insert computes the position, but an update writes the one in the
                          // record, so reordering favorites means updating each one that moved.
                          bindIn(q, ":sequence", quint32(favorite->sequence));
                          bindIn(q, ":favorite_index", favorite->favorite_index);
                      });
}

bool QConfigDatabase::deleteFavorite(int favoriteIndex)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_favorites WHERE favorite_index = :favorite_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":favorite_index", favoriteIndex); });
}

} // namespace Database
