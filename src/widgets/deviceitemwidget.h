#pragma once

#include "widget.h"

class QLabel;

// One row of a device list: a light strip with the device's name.
class DeviceItemWidget : public Widget
{
    Q_OBJECT

public:
    explicit DeviceItemWidget(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    void setText(const QString &text);
    QString text() const;

private:
    int m_index = 0;
    QLabel *m_label = nullptr;
};
