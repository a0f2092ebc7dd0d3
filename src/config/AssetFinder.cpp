/*
 * Finds data files by trying a fixed series of directories: home first, then places around the
 * executable, then the bundle directory. Both read functions get their path from findAsset(), and
 * readString() also insists on valid UTF-8. The directory list is rebuilt for each lookup, and
 * failures surface as AssetError.
 */
#include "config/AssetFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString executableDirectory()
{
    // The resolved path of the running program, so a symlinked launcher still finds its own assets.
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath() is empty when the link cannot be resolved; Qt's own answer needs an
    // application object, hence the second test.
    if (exe.isEmpty() && QCoreApplication::instance())
        exe = QCoreApplication::applicationFilePath();
    return QFileInfo(exe).absolutePath();
}

QString join(const QString &a, const QString &b)
{
    // With HOME unset the directory is empty, and the name is then tried relative to the working
    // directory.
    if (a.isEmpty())
        return b;
    return QDir::cleanPath(a + QLatin1Char('/') + b);
}

// True for a regular file; throws for errors other than "does not exist".
bool isFile(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    // ENOTDIR means that a parent in the path is a plain file. Other errors, such as a denied
    // directory, end the search instead of moving on to the next place.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw AssetError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

} // namespace

QString homeDirectory()
{
    return qEnvironmentVariable("HOME");
}

QStringList assetPaths()
{
    const QString exe = executableDirectory();
    const QString bundle =
        qEnvironmentVariableIsSet("APP_BUNDLE") ? qEnvironmentVariable("APP_BUNDLE") : QStringLiteral("/tmp/");
    // The order is the priority: a file in the home directory hides one of the same name beside
    // the executable.
    return {
        homeDirectory(),
        join(exe, "data/app_assets/assets"),
        join(exe, "data/app_assets"),
        join(exe, "app_assets/assets"),
        join(exe, "app_assets"),
        join(exe, "data/assets"),
        join(exe, "assets"),
        join(bundle, "assets"),
        join(bundle, "data/app_assets/assets"),
        join(bundle, "data/app_assets"),
        join(bundle, "app_assets/assets"),
        join(bundle, "app_assets"),
        join(bundle, "data/assets"),
    };
}

QString findAsset(const QString &name)
{
    for (const QString &dir : assetPaths()) {
        const QString path = join(dir, name);
        if (isFile(path))
            return path;
    }
    throw AssetError((name + QStringLiteral(" does not exist anywhere")).toStdString());
}

QByteArray readAsset(const QString &name)
{
    const QString path = findAsset(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AssetError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

QString readString(const QString &name)
{
    const QString path = findAsset(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AssetError(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    // Stateless makes a character cut off at the end of the data an error instead of a remainder
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing into a QString runs the conversion, so hasError() means something only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AssetError(QStringLiteral("%1: not valid UTF-8").arg(path).toStdString());
    return text;
}
