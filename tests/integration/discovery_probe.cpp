// Runs device discovery the way the device panel does and prints what onDnsSDDiscovered delivers:
//   discovered <name> <address>
// then "runs finished after <ms> ms". Driven by test_discovery_netns.sh inside a network namespace.

#include "discovery/DnsSD.h"
#include "discovery/ServiceDiscovery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption("runs", "Runs started at once.", "count", "1");
    const QCommandLineOption windowOption("window-ms", "Collection time of each lookup.", "ms", "5000");
    const QCommandLineOption portOption("port", "mDNS port.", "port", "5353");
    parser.addOptions({runsOption, windowOption, portOption});
    parser.process(app);

    MdnsClient::Options options;
    options.lookupWindowMs = parser.value(windowOption).toInt();
    options.port = quint16(parser.value(portOption).toUInt());
    int remaining = parser.value(runsOption).toInt();
    if (remaining < 1 || options.lookupWindowMs < 0 || options.port == 0) {
        std::cerr << "bad arguments" << std::endl;
        return 2;
    }

    QObject::connect(&onDnsSDDiscovered(), &DnsSDDiscoveredEvent::discovered, [](const DnsSDEntry &entry) {
        std::cout << "discovered " << entry.name.toStdString() << ' ' << entry.address.toStdString() << std::endl;
    });

    // What the device panel shows from: whether runs are under way, and whether the last found nothing.
    DeviceDiscovery *tracker = DeviceDiscovery::instance();
    QObject::connect(tracker, &DeviceDiscovery::runningChanged,
                     [tracker] { std::cout << "running " << (tracker->running() ? "yes" : "no") << std::endl; });

    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0, n = remaining; i < n; ++i) {
        DiscoveryRun *run = serviceDiscovery(options);
        if (!run) {
            std::cerr << "discovery did not start" << std::endl;
            return 2;
        }
        QObject::connect(run, &DiscoveryRun::finished, &app, [&] {
            if (--remaining == 0) {
                std::cout << "runs finished after " << elapsed.elapsed() << " ms" << std::endl;
                std::cout << "found nothing " << (tracker->foundNothing() ? "yes" : "no") << std::endl;
                QCoreApplication::quit();
            }
        });
    }
    QTimer::singleShot(120000, &app, [] {
        std::cerr << "discovery did not finish within 120 s" << std::endl;
        QCoreApplication::exit(3);
    });
    return app.exec();
}
