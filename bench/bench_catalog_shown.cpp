// The home screen over a 100,000-entry catalog: the real window (Main.qml, 1600 x 1000) against a
// private mosquitto and the device simulator serving the tools/gen-assets catalog (100,000 entries, a
// quarter with pictures, seed 1). scripts/bench.sh runs it under Xvfb on the xcb platform.
//   gui_stall_100k_ms: the longest gap between ticks of a 1 ms timer on the GUI thread while the
//       provider downloads the catalog over loopback, reads it on its worker and takes it into the models
//       and proxies the home screen binds, and the window answers with new cards (100 ms more); over
//       every load, which in turn replaces the 100,000 entries shown (the reload after an installation)
//       or fills a list emptied before it (as at start-up).
//   memory_100k_vs_bare_plus_text: this process's VmHWM once the first catalog is in the list and a
//       frame with its cards was drawn (before any reload), against the VmHWM of bare_window (a Qt Quick
//       Controls window with one button, started on the same platform) plus the catalog text's size.
// Also prints the longest GUI-thread gap over the keystrokes of a search typed and erased.
// ORVALE_BENCH_RUNS sets the loads (default 5).
#include "DeviceSimulator.h"
#include "GeneratedCatalog.h"
#include "GuiStall.h"
#include "LauncherWindow.h"
#include "Median.h"
#include "TestBroker.h"

#include "state/ContainerProvider.h"
#include "utils/IconMap.h"
#include "utils/ProcessStats.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

constexpr int kEntries = 100000;

// The bare window's VmHWM in kB, on the platform this process runs on.
double bareWindowPeakKb()
{
    QProcess bare;
    bare.setProcessChannelMode(QProcess::SeparateChannels);
    bare.setStandardErrorFile(QProcess::nullDevice());
    bare.start(QStringLiteral(ORVALE_BARE_WINDOW));
    if (!bare.waitForFinished(60000))
        bare.kill();
    for (const QByteArray &line : bare.readAllStandardOutput().split('\n'))
        if (line.startsWith("vmhwm-kb "))
            return line.mid(9).toDouble();
    throw std::runtime_error("bare_window reported no peak");
}

// The launcher's window on a simulated device serving the catalog, made once: the state is one per
// process.
class Launcher {
public:
    Launcher()
    {
        if (!m_home.isValid() || !m_broker.start())
            throw std::runtime_error("mosquitto did not start");
        const QString catalog = writeGeneratedCatalog(m_home.path(), kEntries);
        textKb = double(QFileInfo(catalog).size()) / 1024;
        if (!m_sim.start(m_broker.port(), {QStringLiteral("--registry-port"), QStringLiteral("0"),
                                           QStringLiteral("--rewrite-base"), QStringLiteral("--catalog"), catalog}))
            throw std::runtime_error("the device simulator did not start: " + m_sim.output().toStdString());
        if (!pointLauncherAtSimulator(m_home.path(), m_sim, m_broker.port()))
            throw std::runtime_error("cannot write the registry list");
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
        m_cp = ContainerProvider::instance();
        if (!m_ui.load())
            throw std::runtime_error("the window did not show");
        if (!waitUntil([&] { return m_cp->containersModel()->rowCount() >= kEntries; }, 120000))
            throw std::runtime_error("the catalog did not arrive");
        if (!waitUntil([&] { return m_ui.find(QStringLiteral("homeCard"), m_ui.top()) != nullptr; }, 30000))
            throw std::runtime_error("no card shown");
        // A frame drawn with the cards.
        bool drawn = false;
        const auto frame =
            QObject::connect(m_ui.window, &QQuickWindow::frameSwapped, m_ui.window, [&] { drawn = true; });
        m_ui.window->update();
        waitUntil([&] { return drawn; }, 10000);
        QObject::disconnect(frame);
        peakKb = peakResidentKb().toDouble();
    }

    // The longest GUI-thread gap in ms while the catalog loads again, into the list as it is or into
    // an emptied one (as at start-up); throws when it does not load.
    double loadStallMs(bool intoEmpty)
    {
        if (intoEmpty) {
            m_cp->loadCatalog({});
            QTest::qWait(200);
        }
        bool ok = false;
        // The window's answer to the new rows counts too: the probe runs on 100 ms after the load.
        const double stallMs = longestGuiStallMs(
            [&](std::function<void()> finished) {
                m_cp->getContainers([&ok, finished](bool result) {
                    ok = result;
                    finished();
                });
            },
            100);
        if (!ok || m_cp->containersModel()->rowCount() < kEntries)
            throw std::runtime_error("the catalog did not load again");
        return stallMs;
    }

    // The longest GUI-thread gap in ms over the keystrokes of a search typed and erased, each with the
    // window's answer (50 ms).
    double searchStallMs()
    {
        double worst = 0;
        const QString word = QStringLiteral("boiler-sim");
        for (qsizetype n = 1; n <= 2 * word.size(); ++n) {
            const QString text = word.left(n <= word.size() ? n : 2 * word.size() - n);
            worst = std::max(worst, longestGuiStallMs(
                                        [&](std::function<void()> finished) {
                                            m_cp->setNameFilter(text);
                                            finished();
                                        },
                                        50));
        }
        return worst;
    }

    double textKb = 0;
    double peakKb = 0;

private:
    QTemporaryDir m_home;
    TestBroker m_broker;
    DeviceSimulator m_sim;
    ContainerProvider *m_cp = nullptr;
    LauncherWindow m_ui;
};

std::unique_ptr<Launcher> launcher;
std::vector<double> stallsMs;
double searchMs = 0;

void BM_ReloadStall100k(benchmark::State &state)
{
    try {
        if (!launcher)
            launcher = std::make_unique<Launcher>();
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            // Every other load starts from an empty list.
            stallsMs.push_back(launcher->loadStallMs(stallsMs.size() % 2 == 1));
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        }
        searchMs = launcher->searchStallMs();
        state.counters["stall_ms_max"] = *std::max_element(stallsMs.begin(), stallsMs.end());
        state.counters["stall_ms_median"] = median(stallsMs);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int runs = qEnvironmentVariableIntValue("ORVALE_BENCH_RUNS");
    benchmark::RegisterBenchmark("catalog_shown/reload_100k", BM_ReloadStall100k)
        ->UseManualTime()
        ->Iterations(runs > 0 ? runs : 5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double peakKb = launcher ? launcher->peakKb : 0;
    const double textKb = launcher ? launcher->textKb : 0;
    launcher.reset();

    double bareKb = 0;
    try {
        bareKb = bareWindowPeakKb();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("floor memory_bare_kb %.0f\n", bareKb);
    std::printf("floor memory_catalog_100k_text_kb %.0f\n", textKb);
    std::printf("measured memory_launcher_100k_kb %.0f\n", peakKb);
    std::printf("measured search_keystroke_stall_100k_ms %.1f\n", searchMs);
    // A figure that was not measured (a filter, an error) prints no ratio; the script counts it missing.
    if (!stallsMs.empty())
        std::printf("ratio gui_stall_100k_ms %.1f 16\n", *std::max_element(stallsMs.begin(), stallsMs.end()));
    if (bareKb > 0 && peakKb > 0)
        std::printf("ratio memory_100k_vs_bare_plus_text %.2f 1.5\n", peakKb / (bareKb + textKb));
    std::fflush(stdout);
    return 0;
}
