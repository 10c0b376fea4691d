#pragma once

#include <QObject>
#include <QTreeWidgetItem>

#include <cstdint>

// One row of the participant tree. The row's identity and live state are item
// data of column 0; the order of the list follows from them: the own user,
// then whoever shares, the host, the co-hosts, cameras on, everybody else,
// and within each class the earlier joiner first.
class TreeWidgetItemEx : public QObject, public QTreeWidgetItem
{
    Q_OBJECT

public:
    // Item data roles of column 0.
    static constexpr int kRoleId = 256;
    static constexpr int kRoleRole = 257;
    static constexpr int kRoleMicrophone = 258;
    static constexpr int kRoleCamera = 259;
    static constexpr int kRoleSharing = 260;
    static constexpr int kRoleJoined = 261;

    TreeWidgetItemEx(QTreeWidget *view, int type);

    // The sort class of an item, 0 (first) to 5, against the own id that the
    // room service reports now.
    static int rank(const QTreeWidgetItem *item);
    // The same for given values; the microphone plays no part.
    static int rankOf(uint32_t id, uint32_t ownId, unsigned role, bool sharing, bool camera);

    bool operator<(const QTreeWidgetItem &other) const override;
};
