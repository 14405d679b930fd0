#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "platform/hot_keys.h"

class QDBusArgument;

namespace norvak::platform {

// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The hot key through the desktop's GlobalShortcuts portal (org.freedesktop.portal), for
// Wayland desktops, where no program may grab a key. A session is created and the key is
// bound in it as the preferred trigger of the shortcut "change-line"; the desktop may ask
// the user to confirm or choose another key. A desktop that already bound the shortcut
// when the session was created (with the trigger the user gave it before) is not asked to
// bind it again, which would open its shortcut settings on every start. The portal's
// Activated signal is a press.
// Registration is asynchronous: Registered means the desktop was asked; `bound` tells
// the desktop's answer, and the refused handler runs when that answer assigns nothing.
class PortalHotKeys : public QObject, public HotKeys, protected QDBusContext {
    Q_OBJECT
  public:
    // Whether the session bus has a portal with the GlobalShortcuts interface.
    static bool offered();

    PortalHotKeys();
    ~PortalHotKeys() override;

    void setHandler(std::function<void()> pressed) override { handler_ = std::move(pressed); }
    void setRefusedHandler(std::function<void(unsigned)> refused) override {
        refused_ = std::move(refused);
    }
    Result registerKey(unsigned virtualKey) override;
    void release() override;
    bool available() const override { return true; }

    // The session's object path while one is open, else empty.
    QString session() const { return session_; }

  signals:
    // The desktop's answer to the binding: the trigger it assigned (its own wording, as
    // "F8"), empty when it refused or assigned none.
    void bound(const QString& trigger);

  private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId,
                     qulonglong timestamp, const QVariantMap& options);

  private:
    enum class Step { CreateSession, ListShortcuts, BindShortcuts };
    struct Pending {
        Step step;
        QString session;  // the session it is about
    };

    // Calls a portal method that answers through a Request object, whose Response goes
    // to onResponse for `step`. False when the call itself failed.
    bool request(Pending pending, const QString& method, QList<QVariant> arguments,
                 QVariantMap options);
    void watchResponse(const QString& requestPath, const Pending& pending);
    void unwatchResponse(const QString& requestPath);
    QList<PortalShortcut> shortcuts() const;
    QString sessionPathFor(unsigned virtualKey) const;
    void sessionCreated(const QString& session, uint response, const QVariantMap& results);
    void shortcutsListed(const QString& session, uint response, const QVariantMap& results);
    void bindShortcuts();
    void shortcutsBound(const QString& session, uint response, const QVariantMap& results);
    void closeSession(const QString& session);
    void refused(unsigned virtualKey);

    std::function<void()> handler_;
    std::function<void(unsigned)> refused_;
    unsigned virtualKey_ = 0;          // 0: none wanted
    QString session_;                  // the session's object path once created
    QHash<QString, Pending> pending_;  // request object path -> what it answers
};

}  // namespace norvak::platform

Q_DECLARE_METATYPE(norvak::platform::PortalShortcut)
