// Makes the reverse tunnel the way the device panel does and prints what happens, one line each:
//   notice <text>                       a notice the window would show
//   by-hand ok | by-hand failed <why>   the end of the by-hand way
//   creating <true|false>               the busy flag after the run
//   automatic done                      every `ssh` command of the automatic way returned
//   host-key <address> <fingerprint>    the changed-key question the window would ask
//   lost <why>                          the connection of a created tunnel ended
//   save ok <file> | save failed <why>  the end of a save to a file (--mode save)
// The question is answered with --host-key-answer: "cancel", or "forget" and then one more tap.
// By hand it then keeps the tunnel open for --hold-ms (or until it is lost, with --until-lost).
// Driven by test_ssh_tunnel_netns.sh and test_ssh_real_servers.sh.

#include "FakeDeviceLink.h"
#include "config/ConfigModel.h"
#include "screens/configure/SaveConfigHandler.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/ReverseTunnel.h"
#include "ssh/TunnelState.h"
#include "state/ContainerProvider.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <iostream>

namespace {

// The save of the detail screen, its folder chooser answered with `folder`.
int runSave(QCoreApplication &app, const QCommandLineParser &parser, const QString &device, const QString &name,
            const QString &folder, bool forget)
{
    FakeDeviceLink link;
    link.setAddress(device);
    ContainerProvider provider(&link);
    SaveConfigHandler handler;
    handler.setProvider(&provider);
    handler.knownHostsPath = parser.value(QStringLiteral("known-hosts"));
    if (handler.knownHostsPath.isEmpty())
        handler.knownHostsPath = KnownHosts::defaultPath();
    if (const int ms = parser.value(QStringLiteral("keepalive-ms")).toInt(); ms > 0)
        handler.sessionOptions.keepAliveMs = ms;
    if (const int ms = parser.value(QStringLiteral("silence-ms")).toInt(); ms > 0)
        handler.sessionOptions.silenceMs = ms;
    handler.chooseFolder = [&](const QUrl &) {
        QTimer::singleShot(0, &handler, [&] { handler.folderChosen(QUrl::fromLocalFile(folder)); });
    };
    QObject::connect(&handler, &SaveConfigHandler::noticeRequested,
                     [](const Notice &notice) { std::cout << "notice " << notice.text.toStdString() << std::endl; });
    HostKeyPrompt *prompt = provider.hostKeyPrompt();
    bool retry = false;
    QObject::connect(prompt, &HostKeyPrompt::changed, [&] {
        if (!prompt->pending())
            return;
        std::cout << "host-key " << prompt->address().toStdString() << " " << prompt->fingerprint().toStdString()
                  << std::endl;
        if (forget)
            retry = prompt->forgetHostKey();
        else
            prompt->dismissHostKey();
    });
    QObject::connect(&handler, &SaveConfigHandler::finished, [&](bool ok, const QString &reason) {
        std::cout << (ok ? "save ok " + QDir(folder).filePath(name + ".zip").toStdString()
                         : "save failed " + reason.toStdString())
                  << std::endl;
        QTimer::singleShot(0, [&, ok] {
            if (!ok && retry) {
                retry = false;
                handler.save(name);
                return;
            }
            app.exit(ok ? 0 : 1);
        });
    });
    handler.save(name);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption modeOption("mode", "hand or auto.", "mode", "hand");
    const QCommandLineOption deviceOption("device", "Device address (empty: no login made).", "address", "");
    const QCommandLineOption hostsOption("hosts", "Comma-separated tunnelled hosts.", "hosts");
    const QCommandLineOption knownOption("known-hosts", "Known hosts file.", "path", "");
    const QCommandLineOption holdOption("hold-ms", "Keep a created tunnel this long.", "ms", "0");
    const QCommandLineOption tapsOption("taps", "Taps on the button, one right after the other.", "count", "1");
    const QCommandLineOption answerOption("host-key-answer", "Answer to a changed host key: cancel or forget.",
                                          "answer", "cancel");
    const QCommandLineOption untilLostOption("until-lost", "By hand: end when the created tunnel is lost.");
    const QCommandLineOption nameOption("name", "Save: the container name.", "name", "");
    const QCommandLineOption folderOption("folder", "Save: the folder the chooser answers.", "path", "");
    const QCommandLineOption keepAliveOption("keepalive-ms", "Keep-alive interval.", "ms", "0");
    const QCommandLineOption silenceOption("silence-ms", "Silence that ends the session.", "ms", "0");
    parser.addOptions({modeOption, deviceOption, hostsOption, knownOption, holdOption, tapsOption, answerOption,
                       untilLostOption, nameOption, folderOption, keepAliveOption, silenceOption});
    parser.process(app);

    appConfig.tunnelHosts = parser.value(hostsOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString device = parser.value(deviceOption);
    TunnelState tunnel;
    tunnel.deviceAddress = [device] { return device; };
    tunnel.linkAddress = [device] { return device; };
    tunnel.knownHostsPath = parser.value(knownOption);
    if (const int ms = parser.value(keepAliveOption).toInt(); ms > 0)
        tunnel.keepAliveMs = ms;
    if (const int ms = parser.value(silenceOption).toInt(); ms > 0)
        tunnel.silenceMs = ms;
    QObject::connect(&tunnel, &TunnelState::noticeRequested,
                     [](const Notice &notice) { std::cout << "notice " << notice.text.toStdString() << std::endl; });
    HostKeyPrompt prompt;
    QObject::connect(&tunnel, &TunnelState::hostKeyChanged, &prompt, &HostKeyPrompt::raise);
    const bool forget = parser.value(answerOption) == QLatin1String("forget");
    if (parser.value(modeOption) == QLatin1String("save"))
        return runSave(app, parser, device, parser.value(nameOption), parser.value(folderOption), forget);
    bool retry = false;
    QObject::connect(&prompt, &HostKeyPrompt::changed, [&] {
        if (!prompt.pending())
            return;
        std::cout << "host-key " << prompt.address().toStdString() << " " << prompt.fingerprint().toStdString()
                  << std::endl;
        if (forget)
            retry = prompt.forgetHostKey();
        else
            prompt.dismissHostKey();
    });

    if (parser.value(modeOption) == QLatin1String("auto")) {
        tunnel.createReverseTunnel();
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (tunnel.findChildren<ReverseTunnel *>().isEmpty()) {
                std::cout << "automatic done" << std::endl;
                app.quit();
            }
        });
        poll->start(50);
        return app.exec();
    }

    const int hold = parser.value(holdOption).toInt();
    const bool untilLost = parser.isSet(untilLostOption);
    QObject::connect(&tunnel, &TunnelState::tunnelLost, [&](const QString &reason) {
        std::cout << "lost " << reason.toStdString() << std::endl;
        std::cout << "creating " << (tunnel.creatingTunnel() ? "true" : "false") << std::endl;
        if (untilLost)
            app.quit();
    });
    QObject::connect(&tunnel, &TunnelState::byHandFinished, [&](bool ok, const QString &reason) {
        std::cout << (ok ? std::string("by-hand ok") : "by-hand failed " + reason.toStdString()) << std::endl;
        // After a success a tap is ignored; after a failure the button is active again.
        QTimer::singleShot(0, [&, ok] {
            if (ok)
                tunnel.createTunnelByHand();
            std::cout << "creating " << (tunnel.creatingTunnel() ? "true" : "false") << std::endl;
            if (!ok && retry) {
                retry = false;
                tunnel.createTunnelByHand();
                return;
            }
            if (!ok)
                app.exit(1);
            else
                QTimer::singleShot(hold, &app, [&] { app.exit(untilLost ? 2 : 0); });
        });
    });
    const int taps = parser.value(tapsOption).toInt();
    for (int i = 0; i < taps; ++i)
        tunnel.createTunnelByHand();
    return app.exec();
}
