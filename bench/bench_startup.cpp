// Start-up time and peak memory of the launcher, each against a bare Qt Quick Controls window
// (bare_window) started the same way. Every run is a fresh process on the same platform; each launcher
// run has a fresh HOME pointed at a device simulator on loopback and a private mosquitto, and quits
// through ORVALE_BENCH_EXIT_AFTER. Each program keeps one cache folder (XDG_CACHE_HOME: the GL
// driver's and Qt's shader caches) across its runs, so the uncounted first run fills it for the
// counted ones, as a user's first start does for later ones; a cold launcher against a warm bare
// window measured mostly llvmpipe compiling shaders. scripts/bench.sh runs it under Xvfb (xcb, OpenGL
// through the threaded render loop, as on a desktop); offscreen, used when there is no display,
// renders in software, which makes the floors smaller and is not what users run.
//   start-up: process start to the first frame of the home screen (timed on the render thread as it is
//             presented), simulator serving the shipped catalog; again with both programs pinned to
//             one core (taskset -c 0), as on a device-class processor;
//   memory:   VmHWM once a 10,000-entry catalog (a quarter with pictures) is in the list and drawn,
//             against the bare window's VmHWM plus the catalog text's size.
// ORVALE_BENCH_RUNS sets the runs per figure (default 7); medians are compared.
#include "GeneratedCatalog.h"
#include "Median.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString kSource = QStringLiteral(ORVALE_SOURCE_DIR);
const QString kBuild = QStringLiteral(ORVALE_BUILD_DIR);
const QString kLauncher = QStringLiteral(ORVALE_LAUNCHER);
const QString kBareWindow = QStringLiteral(ORVALE_BARE_WINDOW);

int runsPerFigure()
{
    const int runs = qEnvironmentVariableIntValue("ORVALE_BENCH_RUNS");
    return runs > 0 ? runs : 7;
}

quint16 freeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(1000);
}

// A private mosquitto and the device simulator serving one catalog, both on loopback.
class Device {
public:
    Device(const QString &catalog)
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        m_port = freeLoopbackPort();
        QFile conf(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write mosquitto.conf");
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nuser %2\n"
                                  "log_dest file %3\n")
                       .arg(m_port)
                       .arg(qEnvironmentVariable("USER", QStringLiteral("root")))
                       .arg(m_dir.filePath(QStringLiteral("broker.log")))
                       .toUtf8());
        conf.close();
        m_broker.setProcessChannelMode(QProcess::MergedChannels);
        m_broker.setStandardOutputFile(m_dir.filePath(QStringLiteral("broker.out")));
        m_broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_broker.waitForStarted(5000) || !brokerAnswers())
            throw std::runtime_error("mosquitto did not start");

        const QString ready = m_dir.filePath(QStringLiteral("sim.ready"));
        m_sim.setProcessChannelMode(QProcess::MergedChannels);
        m_sim.setStandardOutputFile(m_dir.filePath(QStringLiteral("sim.out")));
        m_sim.start(QStringLiteral("/usr/bin/python3"),
                    {kSource + QStringLiteral("/tools/device-sim/device_sim.py"), QStringLiteral("--mqtt-port"),
                     QString::number(m_port), QStringLiteral("--registry-port"), QStringLiteral("0"),
                     QStringLiteral("--rewrite-base"), QStringLiteral("--catalog"), catalog,
                     QStringLiteral("--ready-file"), ready});
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(ready) && !deadline.hasExpired() && m_sim.state() != QProcess::NotRunning)
            QThread::msleep(50);
        QFile info(ready);
        if (!info.open(QIODevice::ReadOnly))
            throw std::runtime_error("the device simulator did not become ready");
        m_registryUrl =
            QJsonDocument::fromJson(info.readAll()).object().value(QStringLiteral("registry_url")).toString();
        if (m_registryUrl.isEmpty())
            throw std::runtime_error("the device simulator named no registry");
    }
    ~Device()
    {
        stopProcess(m_sim);
        stopProcess(m_broker);
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    quint16 port() const { return m_port; }
    const QString &registryUrl() const { return m_registryUrl; }

private:
    bool brokerAnswers() const
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_broker;
    QProcess m_sim;
    quint16 m_port = 0;
    QString m_registryUrl;
};

struct Figures {
    double wallMs = 0; // from spawning the process to reading its report
    double reportedMs = 0;
    double peakKb = 0;
};

// How a program is started: as it is, or pinned to one core (taskset -c 0) as on a device-class
// processor, where the threads that overlap on a desktop take turns.
enum class Cores { All, One };

// Runs one program until it prints "<what>-ms"; throws when it fails or takes over a minute.
Figures runOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                const QByteArray &what, Cores cores)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    if (cores == Cores::One)
        process.start(QStringLiteral("taskset"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("0"), program} + arguments);
    else
        process.start(program, arguments);
    QByteArray output;
    std::optional<double> wall;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (!wall && output.contains(what + "-ms "))
            wall = double(clock.nsecsElapsed()) / 1e6;
        if (wall && output.contains("vmhwm-kb "))
            break;
    }
    if (!process.waitForFinished(10000))
        stopProcess(process);
    output += process.readAllStandardOutput();
    if (!wall)
        throw std::runtime_error(QStringLiteral("%1 reported no %2 (exit %3)")
                                     .arg(QFileInfo(program).fileName(), QString::fromLatin1(what))
                                     .arg(process.exitCode())
                                     .toStdString());
    Figures figures;
    figures.wallMs = *wall;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(what + "-ms "))
            figures.reportedMs = line.mid(what.size() + 4).toDouble();
        else if (line.startsWith("vmhwm-kb "))
            figures.peakKb = line.mid(9).toDouble();
    }
    return figures;
}

QProcessEnvironment platformEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY")) &&
        !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The cache folder of one program, kept for the whole run of this benchmark.
QString cacheFolder(const QString &program)
{
    static std::map<QString, std::unique_ptr<QTemporaryDir>> folders;
    auto &dir = folders[program];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary folder");
    }
    return dir->path();
}

Figures runBare(Cores cores = Cores::All)
{
    QProcessEnvironment env = platformEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder(QStringLiteral("bare_window")));
    return runOnce(kBareWindow, {}, env, "first-frame", cores);
}

// One launcher run in a fresh HOME whose registry list names the simulator's registry.
Figures runLauncher(const Device &device, const QByteArray &exitAfter, Cores cores = Cores::All)
{
    QTemporaryDir home;
    QFile conf(home.filePath(QStringLiteral("orvale-registry.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write orvale-registry.conf");
    conf.write(
        QStringLiteral(
            R"({"items":[{"name":"sim","public_data_url":"%1/data.json","public_bundle_url":"%1/bundle.json"}]})")
            .arg(device.registryUrl())
            .toUtf8());
    conf.close();
    QFile::copy(kBuild + QStringLiteral("/assets/config.yaml"), home.filePath(QStringLiteral("config.yaml")));
    QProcessEnvironment env = platformEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder(QStringLiteral("orvale-launcher")));
    env.insert(QStringLiteral("ORVALE_MQTT_PORT"), QString::number(device.port()));
    env.insert(QStringLiteral("ORVALE_BENCH_EXIT_AFTER"), QString::fromLatin1(exitAfter));
    QStringList arguments{QStringLiteral("--autoConnect"),   QStringLiteral("true"),
                          QStringLiteral("--autoConnectTo"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--versionUrl"),    device.registryUrl() + QStringLiteral("/version.json")};
    return runOnce(kLauncher, arguments, env, exitAfter, cores);
}

// The synthetic 10,000-entry catalog, written once per run of this program.
const QString &largeCatalog()
{
    static QTemporaryDir dir;
    static const QString path = writeGeneratedCatalog(dir.path(), 10000);
    return path;
}

// The simulator for the catalog asked for; a new one replaces the last when the catalog changes.
std::unique_ptr<Device> device;

const Device &deviceServing(const QString &catalog)
{
    static QString serving;
    if (!device || serving != catalog) {
        device.reset();
        device = std::make_unique<Device>(catalog);
        serving = catalog;
    }
    return *device;
}

std::map<std::string, std::vector<double>> samples;

// Each benchmark does one run it does not count, so the file and shader caches are warm for every
// counted one.
template<typename Run>
void measure(benchmark::State &state, const std::string &timeKey, const std::string &peakKey, Run run)
{
    try {
        run();
        for (auto _ : state) {
            const Figures f = run();
            state.SetIterationTime(f.wallMs / 1000.0);
            samples[timeKey].push_back(f.wallMs);
            samples[peakKey].push_back(f.peakKb);
        }
        state.counters["peak_kb"] = median(samples[peakKey]);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Launcher and bare window take turns, so that a machine that speeds up or slows down during the run
// moves both figures alike instead of skewing their ratio. The iteration time is the launcher's.
// `prefix` names the samples: "" for all cores, "one_core_" for the pinned runs.
void startupLauncherAndBare(benchmark::State &state, Cores cores, const std::string &prefix)
{
    const QString shipped = kSource + QStringLiteral("/assets/data.json");
    auto launcher = [&] { return runLauncher(deviceServing(shipped), "first-frame", cores); };
    try {
        runBare(cores);
        launcher();
        for (auto _ : state) {
            const Figures bare = runBare(cores);
            const Figures own = launcher();
            state.SetIterationTime(own.wallMs / 1000.0);
            samples["startup_" + prefix + "bare_ms"].push_back(bare.wallMs);
            samples["peak_" + prefix + "bare_kb"].push_back(bare.peakKb);
            samples["startup_" + prefix + "launcher_ms"].push_back(own.wallMs);
            samples["peak_" + prefix + "launcher_shipped_kb"].push_back(own.peakKb);
        }
        state.counters["bare_ms"] = median(samples["startup_" + prefix + "bare_ms"]);
        state.counters["peak_kb"] = median(samples["peak_" + prefix + "launcher_shipped_kb"]);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_StartupLauncherAndBare(benchmark::State &state)
{
    startupLauncherAndBare(state, Cores::All, "");
}

void BM_StartupLauncherAndBareOneCore(benchmark::State &state)
{
    startupLauncherAndBare(state, Cores::One, "one_core_");
}

void BM_CatalogShownLauncher10k(benchmark::State &state)
{
    measure(state, "catalog_shown_10k_ms", "peak_launcher_10k_kb",
            [] { return runLauncher(deviceServing(largeCatalog()), "catalog-shown"); });
}

void registerAll()
{
    const int runs = runsPerFigure();
    for (auto *b :
         {benchmark::RegisterBenchmark("startup/launcher_shipped_catalog_and_bare", BM_StartupLauncherAndBare),
          benchmark::RegisterBenchmark("startup/one_core_launcher_shipped_catalog_and_bare",
                                       BM_StartupLauncherAndBareOneCore),
          benchmark::RegisterBenchmark("catalog_shown/launcher_10k", BM_CatalogShownLauncher10k)})
        b->UseManualTime()->Iterations(runs)->Unit(benchmark::kMillisecond);
}

void printRatio(const char *name, double value, double goal)
{
    std::printf("ratio %s %.2f %g\n", name, value, goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    device.reset();

    const double bareMs = median(samples["startup_bare_ms"]);
    const double launcherMs = median(samples["startup_launcher_ms"]);
    const double bareOneCoreMs = median(samples["startup_one_core_bare_ms"]);
    const double launcherOneCoreMs = median(samples["startup_one_core_launcher_ms"]);
    const double bareKb = median(samples["peak_bare_kb"]);
    const double launcherKb = median(samples["peak_launcher_10k_kb"]);
    const double textKb = launcherKb > 0 ? double(QFileInfo(largeCatalog()).size()) / 1024 : 0;
    const QProcessEnvironment env = platformEnvironment();
    std::printf("platform %s\n", qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))));
    std::printf("floor startup_bare_ms %.1f\n", bareMs);
    std::printf("measured startup_launcher_ms %.1f\n", launcherMs);
    std::printf("floor startup_one_core_bare_ms %.1f\n", bareOneCoreMs);
    std::printf("measured startup_one_core_launcher_ms %.1f\n", launcherOneCoreMs);
    std::printf("floor memory_bare_kb %.0f\n", bareKb);
    std::printf("floor memory_catalog_text_kb %.0f\n", textKb);
    std::printf("measured memory_launcher_shipped_kb %.0f\n", median(samples["peak_launcher_shipped_kb"]));
    std::printf("measured memory_launcher_10k_kb %.0f\n", launcherKb);
    std::printf("measured catalog_shown_10k_ms %.1f\n", median(samples["catalog_shown_10k_ms"]));
    // A figure that was not measured (a filter, an error) prints no ratio; the script counts it missing.
    if (bareMs > 0 && launcherMs > 0)
        printRatio("startup_vs_bare", launcherMs / bareMs, 1.3);
    if (bareOneCoreMs > 0 && launcherOneCoreMs > 0)
        printRatio("startup_one_core_vs_bare", launcherOneCoreMs / bareOneCoreMs, 1.3);
    if (bareKb > 0 && launcherKb > 0)
        printRatio("memory_vs_bare_plus_text", launcherKb / (bareKb + textKb), 2);
    std::fflush(stdout);
    return 0;
}
