#include "app/program/helper_notice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/remote/helper_channel.h"
#include "settings/languages.h"

namespace norvak::app {
namespace {

constexpr settings::Wording kHelperMissing{"无法使用 Norvak 网络助手，不能连接 VPN。",
                                           "The Norvak network helper cannot be used, so the "
                                           "VPN cannot connect."};
constexpr settings::Wording kHelperLost{
    "与 Norvak 网络助手的连接已断开（助手被停止或重新启动），VPN 连接和网络设置已被还原。"
    "下一次操作时将重新连接助手。",
    "The connection to the Norvak network helper was lost (it was stopped or restarted); the "
    "VPN connection and the network changes it held were undone. The next action connects "
    "to it again."};

}  // namespace

void watchHelper(platform::Platform& ports, const service::ClientState& state) {
    if (!ports.helper || !ports.dialogs) return;
    platform::Dialogs& dialogs = *ports.dialogs;
    if (std::optional<std::string> problem = ports.helper->probe()) {
        const int language = state.UiLanguage;
        dialogs.warning(settings::applicationTitle(language),
                        settings::PickWording(language, kHelperMissing) + "\n\n" + *problem);
    }
    ports.helper->setLostHandler([&dialogs, &state] {
        // Noticed on whatever thread made the call: shown by the user-interface thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&dialogs, &state] {
                const int language = state.UiLanguage;
                dialogs.warning(settings::applicationTitle(language),
                                settings::PickWording(language, kHelperLost));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace norvak::app
