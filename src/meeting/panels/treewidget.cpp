/*
 * Makes the tree's row layout callable from outside, unchanged from QTreeView's.
 */
#include "treewidget.h"

TreeWidget::TreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{}

void TreeWidget::updateGeometries()
{
    QTreeView::updateGeometries();
}
