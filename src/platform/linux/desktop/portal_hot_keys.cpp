#include "platform/linux/desktop/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <atomic>

namespace norvak::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kShortcutId = QStringLiteral("change-line");

// The trigger in the form of the XDG shortcuts specification.
QString triggerOf(unsigned virtualKey) {
    if (virtualKey == 0x24) return QStringLiteral("Home");
    if (virtualKey == 0x23) return QStringLiteral("End");
    return QString::fromStdString(hotKeyName(virtualKey).value_or(""));
}

// The caller's part of the portal's object paths: the unique name without its ':' and
// with '_' for '.'.
QString senderPart() {
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace('.', '_');
    return sender;
}

// Request tokens are unique in the process: two requests on one path would mix answers.
QString nextRequestToken() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("norvak%1").arg(++counter);
}

// A session handle in a result: a string, or an object path on some portals.
QString objectPathIn(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// The trigger a portal answer (ListShortcuts, BindShortcuts) gives the shortcut, in the
// desktop's wording; empty when it has none.
QString triggerIn(const QVariantMap& results) {
    const auto list = qdbus_cast<QList<PortalShortcut>>(
        results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
    for (const PortalShortcut& shortcut : list)
        if (shortcut.id == kShortcutId)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return {};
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
    // The slot's parameter types are looked up by name, and Qt names a type only once it
    // is registered: unregistered, the connection silently fails and no press arrives.
    qRegisterMetaType<QDBusObjectPath>();
    if (!QDBusConnection::sessionBus().connect(
            kService, kPath, kInterface, QStringLiteral("Activated"), this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))))
        qWarning("The GlobalShortcuts portal's key presses cannot be received");
}

PortalHotKeys::~PortalHotKeys() {
    release();
}

QString PortalHotKeys::sessionPathFor(unsigned virtualKey) const {
    // One session token per key. Desktops that keep a binding per session token (when
    // the program has no application id) then keep the user's trigger for each key,
    // instead of handing an old key's trigger to a new one.
    return kPath + QStringLiteral("/session/") + senderPart() + QStringLiteral("/norvak_") +
           QString::fromStdString(hotKeyName(virtualKey).value_or(""));
}

QList<PortalShortcut> PortalHotKeys::shortcuts() const {
    return {{kShortcutId,
             {{QStringLiteral("description"), QStringLiteral("Change line (Norvak)")},
              {QStringLiteral("preferred_trigger"), triggerOf(virtualKey_)}}}};
}

HotKeys::Result PortalHotKeys::registerKey(unsigned virtualKey) {
    if (!hotKeyName(virtualKey)) return Result::UnknownKey;
    if (virtualKey == virtualKey_) return Result::Registered;
    // A session binds its shortcuts once: a new key gets a new session.
    release();
    virtualKey_ = virtualKey;
    const QString sessionPath = sessionPathFor(virtualKey);
    // The shortcuts go with the session as well: desktops built on the interface's first
    // draft bind them only from here. Frontends that follow the later one drop the option;
    // there BindShortcuts, once the session exists, binds them.
    QVariantMap options{{QStringLiteral("session_handle_token"), sessionPath.section('/', -1)},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts())}};
    if (!request({Step::CreateSession, sessionPath}, QStringLiteral("CreateSession"), {},
                 options)) {
        virtualKey_ = 0;
        return Result::Unavailable;
    }
    return Result::Registered;
}

bool PortalHotKeys::request(Pending pending, const QString& method, QList<QVariant> arguments,
                            QVariantMap options) {
    const QString token = nextRequestToken();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    const QString expected = kPath + QStringLiteral("/request/") + senderPart() + '/' + token;
    // Watched before the call, so a quick answer is not missed.
    watchResponse(expected, pending);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        unwatchResponse(expected);
        return false;
    }
    // A portal older than the handle_token convention answers on a path of its own.
    const QString handle = objectPathIn(reply.arguments().constFirst());
    if (!handle.isEmpty() && handle != expected) {
        unwatchResponse(expected);
        watchResponse(handle, pending);
    }
    return true;
}

void PortalHotKeys::watchResponse(const QString& requestPath, const Pending& pending) {
    pending_.insert(requestPath, pending);
    QDBusConnection::sessionBus().connect(kService, requestPath, kRequestInterface,
                                          QStringLiteral("Response"), this,
                                          SLOT(onResponse(uint, QVariantMap)));
}

void PortalHotKeys::unwatchResponse(const QString& requestPath) {
    pending_.remove(requestPath);
    QDBusConnection::sessionBus().disconnect(kService, requestPath, kRequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(onResponse(uint, QVariantMap)));
}

void PortalHotKeys::onResponse(uint response, const QVariantMap& results) {
    // Each request answers once: its watch ends here.
    const QString requestPath = message().path();
    const auto found = pending_.constFind(requestPath);
    if (found == pending_.constEnd()) return;
    const Pending pending = *found;
    unwatchResponse(requestPath);
    switch (pending.step) {
        case Step::CreateSession:
            return sessionCreated(pending.session, response, results);
        case Step::ListShortcuts:
            return shortcutsListed(pending.session, response, results);
        case Step::BindShortcuts:
            return shortcutsBound(pending.session, response, results);
    }
}

void PortalHotKeys::sessionCreated(const QString& session, uint response,
                                   const QVariantMap& results) {
    const bool wanted = virtualKey_ != 0 && session == sessionPathFor(virtualKey_);
    if (response != 0) {
        if (!wanted) return;
        const unsigned key = virtualKey_;
        virtualKey_ = 0;  // refused: a later registration asks again
        emit bound(QString());
        refused(key);
        return;
    }
    QString handle = objectPathIn(results.value(QStringLiteral("session_handle")));
    if (handle.isEmpty()) handle = session;
    // Released or replaced by another key while the portal was answering: a session
    // left open would keep the key bound on the desktop.
    if (!wanted) {
        closeSession(handle);
        return;
    }
    session_ = handle;
    // Desktops that bind at CreateSession already hold the shortcut: binding it again would
    // show their shortcut dialog. Asked first; a portal without the list binds at once.
    if (!request({Step::ListShortcuts, session_}, QStringLiteral("ListShortcuts"),
                 {QVariant::fromValue(QDBusObjectPath(session_))}, {}))
        bindShortcuts();
}

void PortalHotKeys::shortcutsListed(const QString& session, uint response,
                                    const QVariantMap& results) {
    if (session != session_) return;
    const QString trigger = response == 0 ? triggerIn(results) : QString();
    if (trigger.isEmpty()) {
        bindShortcuts();
        return;
    }
    emit bound(trigger);
}

void PortalHotKeys::bindShortcuts() {
    if (!request({Step::BindShortcuts, session_}, QStringLiteral("BindShortcuts"),
                 {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts()),
                  QString()},
                 {})) {
        emit bound(QString());
        refused(virtualKey_);
    }
}

void PortalHotKeys::shortcutsBound(const QString& session, uint response,
                                   const QVariantMap& results) {
    if (session != session_) return;
    // Whatever trigger the user chose in the desktop's dialog is the hot key now.
    const QString trigger = response == 0 ? triggerIn(results) : QString();
    const unsigned key = virtualKey_;
    emit bound(trigger);
    // The session stays: the user may still assign a trigger in the desktop's settings.
    if (trigger.isEmpty()) refused(key);
}

void PortalHotKeys::refused(unsigned virtualKey) {
    if (virtualKey != 0 && refused_) refused_(virtualKey);
}

void PortalHotKeys::onActivated(const QDBusObjectPath& session, const QString& shortcutId,
                                qulonglong, const QVariantMap&) {
    if (session_.isEmpty() || session.path() != session_ || shortcutId != kShortcutId || !handler_)
        return;
    handler_();  // a D-Bus signal is already a message of its own on this thread
}

void PortalHotKeys::closeSession(const QString& session) {
    if (session.isEmpty()) return;
    QDBusMessage close = QDBusMessage::createMethodCall(
        kService, session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    QDBusConnection::sessionBus().call(close, QDBus::Block, 2000);
}

void PortalHotKeys::release() {
    closeSession(session_);
    session_.clear();
    virtualKey_ = 0;
}

}  // namespace norvak::platform
