#pragma once

#include <QByteArray>

#include <zlib.h>

#include <string>

// A picture's catalog text (gzip in Base64) of a few kilobytes that compresses roughly as an image
// would; the same bytes in every benchmark.
inline std::string syntheticPictureText()
{
    QByteArray raw;
    quint32 seed = 12345;
    for (int i = 0; i < 12000; ++i) {
        seed = seed * 1103515245u + 12345u;
        raw.append(char((seed >> 16) % 16 + (i % 64)));
    }
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(raw.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(raw.data());
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out.toBase64().toStdString();
}
