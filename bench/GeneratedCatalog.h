#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <stdexcept>

// Writes the catalog tools/gen-assets makes with `count` entries, a quarter with pictures (seed 1),
// into `folder`; returns its path.
inline QString writeGeneratedCatalog(const QString &folder, int count)
{
    const QString out = QDir(folder).filePath(QStringLiteral("catalog-%1.json").arg(count));
    QProcess gen;
    gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gen.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ORVALE_SOURCE_DIR "/tools/gen-assets/gen_assets.py"), QStringLiteral("--count"),
               QString::number(count), QStringLiteral("--picture-ratio"), QStringLiteral("0.25"),
               QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--out"), out});
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0 || !QFile::exists(out))
        throw std::runtime_error("gen_assets.py did not write the synthetic catalog");
    return out;
}
