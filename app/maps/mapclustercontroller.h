// The clusters of one map view: in view mode overlapping items give way to
// one counted cluster item each, rebuilt from no clusters at every
// regrouping; in edit mode every item stands alone. The view owns one.
#pragma once

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index_container.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <string>

class MapGraphicsGroupItem;
class MapViewHost;

class MapClusterController : public QObject
{
    Q_OBJECT

public:
    // One record per (member item, cluster) pair, found by its own key, by
    // member and by cluster. Member lookups give the earliest record first.
    struct GroupMembership {
        std::string recordKey;
        std::string memberKey;
        std::string groupKey;
        MapGraphicsGroupItem *group = nullptr;
    };
    struct ByRecord {};
    struct ByMember {};
    struct ByGroup {};
    using MembershipTable = boost::multi_index_container<
        GroupMembership,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<ByRecord>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::recordKey>>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByMember>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::memberKey>>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByGroup>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::groupKey>>>>;

    explicit MapClusterController(MapViewHost *view);

    // Rebuilds every cluster; the caller must not hold the view's item lock
    // for writing.
    void regroupItems();
    // Dissolves every cluster; the caller holds the view's item lock.
    void clearGroups();
    // Runs regroupItems once the current event-loop pass is over; changed
    // false: this change alone needs none.
    void scheduleRegroup(bool changed = true);

    MapGraphicsGroupItem *groupItemOf(const QString &itemKey) const;
    MapGraphicsGroupItem *groupItemByGroupKey(const QString &groupKey) const;
    // Every cluster item, by first member.
    QList<MapGraphicsGroupItem *> groupItems() const;

private:
    MapGraphicsGroupItem *createGroupItem();

    MapViewHost *m_view;
    MembershipTable m_groups;
    bool m_regroupPending = false;
    bool m_regroupDirty = false;
};
