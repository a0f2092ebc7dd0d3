#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Writes the 10,000-entry catalog of tools/gen-assets (a quarter with pictures, fixed seed) to
// `out`, the realistic large input of the benchmarks that start the real window.
inline void writeGeneratedCatalog(const QString &out)
{
    QProcess gen;
    gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gen.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ORVALE_SOURCE_DIR "/tools/gen-assets/gen_assets.py"), QStringLiteral("--count"),
               QStringLiteral("10000"), QStringLiteral("--picture-ratio"), QStringLiteral("0.25"),
               QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--out"), out});
    if (!gen.waitForFinished(300000) || gen.exitCode() != 0 || !QFile::exists(out))
        throw std::runtime_error("gen_assets.py did not write the synthetic catalog");
}
