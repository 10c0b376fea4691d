#pragma once

#include <QObject>

class QEvent;
class IKernel;

// Base of every service. The kernel drives init/uninit on its own thread and
// hands every bus event to onEvent. An event passed to fireEvent belongs to the
// emitter and lives only while the synchronous broadcast lasts, so services
// fire events that live on their own stack:
//
//     SysPushEvent event(body);
//     emit fireEvent(&event);
class IInterface : public QObject
{
    Q_OBJECT

public:
    explicit IInterface(QObject *parent = nullptr)
        : QObject(parent)
    {}
    ~IInterface() override = default;

    IKernel *kernel() const { return m_kernel; }

    virtual void init() = 0;
    virtual void uninit() = 0;
    virtual bool onEvent(QEvent *event) = 0;
    virtual void reset() = 0;

    // The program ends without its ordinary end (exit() from a library: its
    // display went away): what the others must see of this service, bounded,
    // on the kernel thread. Nothing else is taken down, and nothing may wait
    // for the GUI thread, which is inside exit().
    virtual void endForProgramEnd() {}

signals:
    void fireEvent(QEvent *event);

private:
    friend class CKernel;
    IKernel *m_kernel = nullptr;
};
