#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "platform/hot_keys.h"

class QDBusArgument;

namespace norvak::platform {

// One entry of the portal's BindShortcuts list, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The hot key through the desktop's GlobalShortcuts portal (org.freedesktop.portal), for
// Wayland desktops, where no program may grab a key. A session is created and the key is
// bound in it as the preferred trigger of the shortcut "change-line"; the desktop may ask
// the user to confirm or choose another key. The portal's Activated signal is a press.
// Registration is asynchronous: Registered means the desktop was asked.
class PortalHotKeys : public QObject, public HotKeys {
    Q_OBJECT
  public:
    // Whether the session bus has a portal with the GlobalShortcuts interface.
    static bool offered();

    PortalHotKeys();
    ~PortalHotKeys() override;

    void setHandler(std::function<void()> pressed) override { handler_ = std::move(pressed); }
    Result registerKey(unsigned virtualKey) override;
    void release() override;
    bool available() const override { return true; }

  private slots:
    void onSessionCreated(uint response, const QVariantMap& results);
    void onShortcutsBound(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId,
                     qulonglong timestamp, const QVariantMap& options);

  private:
    // Calls a portal method that answers through a Request object; `slot` gets its
    // Response. False when the call itself failed.
    bool requestWithResponse(const QString& method, QList<QVariant> arguments, const QString& token,
                             const char* slot);
    QString requestPath(const QString& token) const;
    void bindShortcut();
    void closeSession();

    std::function<void()> handler_;
    unsigned virtualKey_ = 0;  // 0: none wanted
    QString session_;          // the session's object path once created
    unsigned tokens_ = 0;
};

}  // namespace norvak::platform

Q_DECLARE_METATYPE(norvak::platform::PortalShortcut)
