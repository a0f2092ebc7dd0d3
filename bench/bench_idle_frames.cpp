// Frames the launcher draws while nobody touches it. The real window (Main.qml, set up full screen as
// on the device) against a private mosquitto and the device simulator serving a 10,000-entry
// tools/gen-assets catalog. Each run plays a script of interactions (the card list scrolled with the
// wheel, a search typed and erased, a licence filter applied and cleared, the drawer opened and
// closed, the detail and cart pages pushed and popped, a notice shown), waits until it has settled
// (page transitions over, notices gone, 2 s more), then counts the frames swapped and the process's
// CPU time over 10 s without input. scripts/bench.sh runs it under Xvfb on the xcb platform.
// ORVALE_BENCH_RUNS sets the runs (default 5); the most frames of any run is the figure.
#include "DeviceSimulator.h"
#include "GeneratedCatalog.h"
#include "LauncherWindow.h"
#include "Median.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "screens/common/Notices.h"
#include "state/ContainerProvider.h"
#include "state/Notice.h"
#include "utils/IconMap.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

constexpr int kIdleMs = 10000;

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The launcher's window on a simulated device, made once for all runs: the state is one per process.
class Launcher {
public:
    Launcher()
    {
        if (!m_home.isValid() || !m_broker.start())
            throw std::runtime_error("mosquitto did not start");
        const QString catalog = writeGeneratedCatalog(m_home.path(), 10000);
        if (!m_sim.start(m_broker.port(), {QStringLiteral("--registry-port"), QStringLiteral("0"),
                                           QStringLiteral("--rewrite-base"), QStringLiteral("--catalog"), catalog}))
            throw std::runtime_error("the device simulator did not start: " + m_sim.output().toStdString());
        if (!pointLauncherAtSimulator(m_home.path(), m_sim, m_broker.port()))
            throw std::runtime_error("cannot write the registry list");
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
        m_cp = ContainerProvider::instance();
        if (!m_ui.loadFullScreen())
            throw std::runtime_error("the window did not show");
        if (!waitUntil([&] { return m_cp->connected() && m_cp->containersModel()->rowCount() >= 10000; }, 60000))
            throw std::runtime_error("the catalog or the device did not arrive");
        if (!waitUntil([&] { return m_ui.find(QStringLiteral("homeCard"), m_ui.top()) != nullptr; }, 30000))
            throw std::runtime_error("no card shown");
        QObject::connect(
            m_ui.window, &QQuickWindow::frameSwapped, m_ui.window, [this] { ++m_frames; }, Qt::DirectConnection);
    }

    // The interactions, each through the window as a user makes them.
    void play()
    {
        QQuickItem *page = m_ui.top();
        QQuickItem *list = need(QStringLiteral("cardList"), page);
        const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        for (int burst = 0; burst < 5; ++burst) {
            for (int i = 0; i < 50; ++i)
                wheel(middle, -120);
            QTest::qWait(100);
        }

        m_ui.click(need(QStringLiteral("searchField"), page));
        for (const char c : std::string("boiler-sim"))
            QTest::keyClick(m_ui.window, c);
        QTest::qWait(300);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(m_ui.window, Qt::Key_Backspace);
        QTest::qWait(300);

        m_ui.click(need(QStringLiteral("filtersButton"), page));
        m_ui.click(need(QStringLiteral("licenseDropdown"), page));
        QQuickItem *choice = nullptr;
        waitUntil([&] { return (choice = m_ui.find(QStringLiteral("choice_MIT"))) != nullptr; }, 5000);
        if (!choice)
            throw std::runtime_error("the licence filter did not open");
        m_ui.click(choice);
        m_ui.click(need(QStringLiteral("applyButton")));
        QTest::qWait(300);
        m_ui.click(need(QStringLiteral("clearAllButton"), page));
        m_ui.click(need(QStringLiteral("filtersButton"), page));

        m_ui.click(need(QStringLiteral("drawerMenuButton"), page));
        QTest::qWait(600);
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        QTest::qWait(600);

        QQuickItem *card = need(QStringLiteral("homeCard"), page);
        m_ui.click(need(QStringLiteral("readMoreLabel"), card));
        settlePages();
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        settlePages();
        m_ui.click(need(QStringLiteral("cartButton"), page));
        settlePages();
        QTest::keyClick(m_ui.window, Qt::Key_Escape);
        settlePages();

        Notices::instance()->post(Notice::info(QStringLiteral("Nothing to do"), 1500));
    }

    // Waits until nothing moves on purpose any more: page transitions over, every notice gone.
    void settle()
    {
        settlePages();
        waitUntil([] { return !Notices::instance()->bars()->showing() && !Notices::instance()->floating()->showing(); },
                  30000);
        QTest::qWait(2000);
    }

    struct Idle {
        int frames = 0;
        double cpuMs = 0;
    };
    Idle idle()
    {
        const int before = m_frames;
        const double cpu = processCpuMs();
        QTest::qWait(kIdleMs);
        return {m_frames - before, processCpuMs() - cpu};
    }

private:
    QQuickItem *need(const QString &name, QQuickItem *root = nullptr)
    {
        QQuickItem *item = nullptr;
        waitUntil([&] { return (item = m_ui.find(name, root)) != nullptr; }, 5000);
        if (!item)
            throw std::runtime_error("no " + name.toStdString() + " on the page");
        return item;
    }
    void wheel(const QPointF &at, int delta)
    {
        const QPointF global = m_ui.window->mapToGlobal(at);
        QWheelEvent event(at, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(m_ui.window, &event);
    }
    void settlePages() const { m_ui.idle(); }

    QTemporaryDir m_home;
    TestBroker m_broker;
    DeviceSimulator m_sim;
    ContainerProvider *m_cp = nullptr;
    LauncherWindow m_ui;
    std::atomic_int m_frames{0};
};

std::unique_ptr<Launcher> launcher;
std::vector<double> frames;
std::vector<double> cpuMs;

void BM_IdleFramesAfterInteraction(benchmark::State &state)
{
    try {
        if (!launcher)
            launcher = std::make_unique<Launcher>();
        for (auto _ : state) {
            launcher->play();
            launcher->settle();
            const Launcher::Idle idle = launcher->idle();
            state.SetIterationTime(kIdleMs / 1000.0);
            frames.push_back(idle.frames);
            cpuMs.push_back(idle.cpuMs);
        }
        state.counters["frames_max"] = *std::max_element(frames.begin(), frames.end());
        state.counters["cpu_ms_median"] = median(cpuMs);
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
    benchmark::RegisterBenchmark("idle/after_interactions_10s", BM_IdleFramesAfterInteraction)
        ->UseManualTime()
        ->Iterations(runs > 0 ? runs : 5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    launcher.reset();

    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    if (!frames.empty()) {
        std::printf("measured idle_frames_10s_each");
        for (double f : frames)
            std::printf(" %.0f", f);
        std::printf("\nmeasured idle_cpu_ms_10s %.1f\n", median(cpuMs));
        std::printf("ratio idle_frames_10s %.0f 0\n", *std::max_element(frames.begin(), frames.end()));
    }
    std::fflush(stdout);
    return 0;
}
