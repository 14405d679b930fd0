#include "platform/linux/desktop/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

namespace norvak::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kShortcutId = QStringLiteral("change-line");

// The trigger in the form of the XDG shortcuts specification.
QString triggerOf(unsigned virtualKey) {
    if (virtualKey == 0x24) return QStringLiteral("Home");
    if (virtualKey == 0x23) return QStringLiteral("End");
    return QString::fromStdString(hotKeyName(virtualKey).value_or(""));
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

bool PortalHotKeys::offered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

PortalHotKeys::PortalHotKeys() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    QDBusConnection::sessionBus().connect(
        kService, kPath, kInterface, QStringLiteral("Activated"), this,
        SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalHotKeys::~PortalHotKeys() {
    closeSession();
}

QString PortalHotKeys::requestPath(const QString& token) const {
    // /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER the unique name
    // without its ':' and with '_' for '.'.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace('.', '_');
    return kPath + QStringLiteral("/request/") + sender + '/' + token;
}

bool PortalHotKeys::requestWithResponse(const QString& method, QList<QVariant> arguments,
                                        const QString& token, const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before the call, so a quick answer is not missed.
    bus.connect(kService, requestPath(token), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    bus.disconnect(kService, requestPath(token), QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), this, slot);
    return false;
}

HotKeys::Result PortalHotKeys::registerKey(unsigned virtualKey) {
    if (!hotKeyName(virtualKey)) return Result::UnknownKey;
    if (virtualKey == virtualKey_) return Result::Registered;
    // A session binds its shortcuts once: a new key gets a new session.
    closeSession();
    virtualKey_ = virtualKey;
    const QString token = QStringLiteral("norvak%1").arg(++tokens_);
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), token}};
    if (!requestWithResponse(QStringLiteral("CreateSession"), {options}, token,
                             SLOT(onSessionCreated(uint, QVariantMap)))) {
        virtualKey_ = 0;
        return Result::Unavailable;
    }
    return Result::Registered;
}

void PortalHotKeys::onSessionCreated(uint response, const QVariantMap& results) {
    if (response != 0 || virtualKey_ == 0) return;  // refused, or released meanwhile
    session_ = results.value(QStringLiteral("session_handle")).toString();
    bindShortcut();
}

void PortalHotKeys::bindShortcut() {
    PortalShortcut shortcut{
        kShortcutId,
        {{QStringLiteral("description"), QStringLiteral("Change line (Norvak)")},
         {QStringLiteral("preferred_trigger"), triggerOf(virtualKey_)}}};
    const QString token = QStringLiteral("norvak%1").arg(++tokens_);
    QVariantMap options{{QStringLiteral("handle_token"), token}};
    requestWithResponse(QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(session_)),
                         QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString(), options},
                        token, SLOT(onShortcutsBound(uint, QVariantMap)));
}

void PortalHotKeys::onShortcutsBound(uint, const QVariantMap&) {
    // Whatever trigger the user chose in the desktop's dialog is the hot key now.
}

void PortalHotKeys::onActivated(const QDBusObjectPath& session, const QString& shortcutId,
                                qulonglong, const QVariantMap&) {
    if (session.path() != session_ || shortcutId != kShortcutId || !handler_) return;
    handler_();  // a D-Bus signal is already a message of its own on this thread
}

void PortalHotKeys::closeSession() {
    if (!session_.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(
            kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close"));
        QDBusConnection::sessionBus().call(close, QDBus::Block, 2000);
    }
    session_.clear();
}

void PortalHotKeys::release() {
    closeSession();
    virtualKey_ = 0;
}

}  // namespace norvak::platform
