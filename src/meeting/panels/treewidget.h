#pragma once

#include <QTreeWidget>

// The participant list's tree. The panel places a row widget into column 0 of
// each item, so it asks the tree to lay its rows out again after it inserts or
// removes one.
class TreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TreeWidget(QWidget *parent = nullptr);

    void updateGeometries() override;
};
