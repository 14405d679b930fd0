// The Norvak client: NORVAK_PLATFORM=sim runs it on the demo ports (nothing on the computer
// is changed); any other value on the real ones.
#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QStyleFactory>

#include "app/program/helper_notice.h"
#include "app/program/network_recovery.h"
#include "app/program/single_instance.h"
#include "app/program/termination_signals.h"
#include "platform/linux/desktop/desktop_hot_keys.h"
#include "platform/linux/desktop/logind_sleep_watcher.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/linux/xdg_shell.h"
#include "platform/platform.h"
#include "service/client_state.h"
#include "service/endpoints.h"
#include "ui/exchange_runner.h"
#include "ui/guarded_application.h"
#include "ui/hint_style.h"
#include "ui/qt_dialogs.h"
#include "ui/start_sequence.h"
#include "ui/ui_context.h"

using namespace norvak;

int main(int argc, char** argv) {
    if (app::changeLineRequested(argc, argv)) {
        QCoreApplication core(argc, argv);  // no window: it only asks the running client
        return app::sendChangeLine();
    }
    ui::GuardedApplication application(argc, argv);
    // One client per desktop user, settled before anything touches the network.
    app::SingleInstance instance = app::claimSingleInstance();
    if (instance.exitCode) return *instance.exitCode;
    application.setStyle(new ui::HintStyle(QStyleFactory::create("Fusion")));
    // Every window's icon (_NET_WM_ICON on X11); on Wayland the desktop entry's.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/norvak-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvak.Norvak"));

    std::unique_ptr<platform::Platform> ports =
        platform::makePlatform(platform::platformKindFromEnvironment());
    if (!ports->dialogs) ports->dialogs = std::make_unique<ui::QtDialogs>();
    if (!ports->shell) ports->shell = std::make_unique<platform::XdgShell>();
    if (!ports->hotKeys) ports->hotKeys = platform::makeDesktopHotKeys();
    if (!ports->sleepWatcher)
        ports->sleepWatcher = std::make_unique<platform::LogindSleepWatcher>();
    if (!ports->secretBox)
        ports->secretBox = std::make_unique<platform::FileKeySecretBox>(
            platform::FileKeySecretBox::keyFileFromEnvironment());
    // Backend requests run off the user-interface thread, which waits in a local loop.
    ui::ExchangeRunner exchanges;
    ports->http = ui::responsiveHttp(std::move(ports->http), exchanges);

    // A termination signal or the end of the desktop session runs the close sequence,
    // which puts the network back, and ends the program; runProgram points the request at
    // the live window.
    ui::CloseRequest closeRequest = [] { QCoreApplication::exit(0); };
    app::TerminationSignals termination([&closeRequest](int) { closeRequest(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
                     [&closeRequest](QSessionManager&) { closeRequest(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&closeRequest] { closeRequest(); });

    std::unique_ptr<platform::InstanceLock> networkLock;
    if (!app::recoverNetworkAtStart(*ports, *ports->dialogs, networkLock)) return 0;

    service::ClientState state;
    std::unique_ptr<app::HelperWatch> helperWatch = app::watchHelper(*ports, state);
    ui::UiContext context{state,
                          *ports->registry,
                          *ports->http,
                          *ports->dialogs,
                          *ports->shell,
                          *ports->secretBox,
                          service::EndpointSettings::defaults(),
                          {},
                          {}};
    context.ports = ports.get();
    context.instance = instance.channel.get();
    context.exchanges = &exchanges;
    return ui::runProgram(context, &closeRequest);
}
