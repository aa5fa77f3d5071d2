#include "qelcontext.h"

#include <common/serialization.h>
#include <qel.h>

#include <QSettings>

#include <mutex>

Q_LOGGING_CATEGORY(lcDevport7, "orv.devport7")

QELHandleContext::QELHandleContext()
{
    qel_init();
}

QELHandleContext::~QELHandleContext()
{
    qel_exit();
}

namespace {

// Plain statics of this file: destroyed when the plug-in is unloaded, which
// ends the library once.
std::mutex g_contextMutex;
std::shared_ptr<QELHandleContext> g_context;

} // namespace

std::shared_ptr<QELHandleContext> GetQELHandleContext()
{
    std::lock_guard<std::mutex> lock(g_contextMutex);
    if (!g_context)
        g_context = std::make_shared<QELHandleContext>();
    return g_context;
}

QByteArray devport7::RelayLookupHost()
{
    return QSettings().value(QStringLiteral("Devport7/RelayLookupHost"), QString()).toString().toUtf8();
}

bool devport7::Parse(const QString &xml, ISerializable &param)
{
    return CXmlSerializer::FromText(xml, param) != 0;
}
