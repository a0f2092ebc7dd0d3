// One /orvale/_installed message as the user meets it: the home screen with a 10,000-entry catalog
// (tools/gen-assets, a quarter with pictures) and the device panel shown, in the real window.
// Timed as the GUI thread's CPU time from the message's arrival until the frame that shows it has
// been presented; memory is the resident size the 20,000-name list leaves behind, while shown and after a
// short list replaced it, over the size before. Prints
//   ratio installed_message_ms <median, 500 names> 16
//   ratio installed_message_20k_ms <median, 20,000 names> 100
//   ratio installed_message_20k_mb <resident growth> 50
// scripts/bench.sh runs it under Xvfb (xcb, OpenGL through the threaded render loop).
#include "GeneratedCatalog.h"
#include "Median.h"
#include "app/ImageProviders.h"
#include "catalog/RegistryClient.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

const char *kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Orvale

ApplicationWindow {
    width: 1600
    height: 1000
    visible: true
    StackView {
        anchors.fill: parent
        initialItem: HomeScreen { startDownloads: false }
    }
    NoticeHost { anchors.fill: parent }
}
)";

std::vector<double> g_ms500;
std::vector<double> g_ms20k;
std::optional<double> g_mb20k;

ContainerList generatedCatalog()
{
    QTemporaryDir dir;
    QFile file(writeGeneratedCatalog(dir.path(), 10000));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the synthetic catalog");
    ContainerList list;
    auto document = nlohmann::ordered_json::parse(file.readAll().toStdString());
    RegistryClient::appendCatalog(document, list, QDateTime::currentDateTimeUtc());
    return list;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The window and the state, made once for every benchmark of the run.
struct Launcher {
    Launcher()
    {
        qputenv("APP_BUNDLE", ORVALE_SOURCE_DIR);
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
        cp = ContainerProvider::instance();
        cp->loadCatalog(generatedCatalog());
        for (const auto &entry : cp->containers())
            catalogNames << entry->nameOrEmpty();
        engine.addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
        installImageProviders(engine, *cp);
        engine.loadData(kWindowQml, QUrl(QStringLiteral("qrc:/benchwindow/Window.qml")));
        window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window)
            throw std::runtime_error("the window did not load");
        cp->onConnectionStatusChanged(true);
        cp->onMessage(QStringLiteral("/orvale/_arch"), QStringLiteral("arm64"));
        settle();
    }

    // `count` names, half of them in the catalog; `round` makes each message differ from the last.
    QString installed(int count, int round) const
    {
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i) {
            const int n = i + round * 7;
            names << (i % 2 ? catalogNames.at((n * 17) % catalogNames.size())
                            : QStringLiteral("device-only-container-%1").arg(n));
        }
        return QStringLiteral("[\"%1\"]").arg(names.join(QStringLiteral("\",\"")));
    }

    // GUI-thread CPU milliseconds from the message to the presented frame that shows it: handling the
    // message, and making, laying out and syncing what it changed. The wait for the display's next
    // refresh is not the launcher's work and is not counted.
    double deliver(const QString &payload)
    {
        QEventLoop loop;
        // Told from the render thread; the loop quits on the GUI thread.
        const auto c =
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        const double start = threadCpuMs();
        cp->onMessage(QStringLiteral("/orvale/_installed"), payload);
        window->update();
        loop.exec();
        QObject::disconnect(c);
        return threadCpuMs() - start;
    }

    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

    void settle(int ms = 300)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    ContainerProvider *cp = nullptr;
    QStringList catalogNames;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
};

// Dropped before the application object, which the window needs to the end.
std::unique_ptr<Launcher> g_launcher;

Launcher &launcher()
{
    if (!g_launcher)
        g_launcher = std::make_unique<Launcher>();
    return *g_launcher;
}

void BM_InstalledMessage500(benchmark::State &state)
{
    Launcher &l = launcher();
    int round = 0;
    for (auto _ : state) {
        const QString payload = l.installed(500, ++round);
        const double ms = l.deliver(payload);
        g_ms500.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_InstalledMessage500)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InstalledMessage20k(benchmark::State &state)
{
    Launcher &l = launcher();
    l.deliver(l.installed(500, 0));
    l.settle();
    const double before = residentMb();
    double after = before;
    int round = 0;
    for (auto _ : state) {
        const QString payload = l.installed(20000, ++round);
        const double ms = l.deliver(payload);
        g_ms20k.push_back(ms);
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        l.settle(100);
        after = std::max(after, residentMb());
        l.deliver(l.installed(500, round));
        l.settle(100);
        after = std::max(after, residentMb());
        state.ResumeTiming();
    }
    g_mb20k = after - before;
    state.counters["resident_growth_mb"] = after - before;
}
BENCHMARK(BM_InstalledMessage20k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_launcher.reset();
    if (!g_ms500.empty())
        std::printf("ratio installed_message_ms %.1f 16\n", median(g_ms500));
    if (!g_ms20k.empty())
        std::printf("ratio installed_message_20k_ms %.1f 100\n", median(g_ms20k));
    if (g_mb20k)
        std::printf("ratio installed_message_20k_mb %.1f 50\n", *g_mb20k);
    return 0;
}
