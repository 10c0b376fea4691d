/*
 * Hands signalling messages from panel code to the service. Each public function copies its
 * arguments into a closure, and one shared helper looks up the service and queues that closure on
 * the service's thread.
 */
#include "siglingpost.h"

#include "kernel/ikernel.h"
#include "services/isiglingservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

namespace {

void post(const QString &cmd, const std::function<void(ISiglingService *)> &send)
{
    IKernel *kernel = getKernel();
    QPointer<ISiglingService> service(kernel ? kernel->getInterface<ISiglingService>() : nullptr);
    if (!service) {
        qWarning() << "no signalling service for" << cmd;
        return;
    }
    QMetaObject::invokeMethod(
        service.data(),
        [service, send] {
            // The service may be destroyed before the queued call runs; the QPointer copy is then
            // null and the send is skipped.
            if (service) {
                send(service.data());
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void postSiglingTo(const QString &cmd, const json &body, uint32_t to, Room::Scope scope)
{
    post(cmd, [cmd, body, to, scope](ISiglingService *s) { s->sendSiglingTo(cmd, body, to, scope); });
}

void postSigling(const QString &cmd, const json &body, Room::Scope scope)
{
    post(cmd, [cmd, body, scope](ISiglingService *s) { s->sendSigling(cmd, body, scope); });
}
