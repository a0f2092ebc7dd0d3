#include "ssh/KnownHosts.h"

#include "ssh/SshLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QtEndian>

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct Entry {
    QByteArray marker;
    QByteArray hosts;
    QByteArray type;
    QByteArray key;
};

// One line of the file; false for blank lines, comments and lines too short to hold a key.
bool parseLine(const QByteArray &line, Entry *entry)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith('#'))
        return false;
    const QList<QByteArray> fields = text.simplified().split(' ');
    int i = 0;
    if (fields.value(0).startsWith('@'))
        entry->marker = fields.value(i++);
    if (fields.size() < i + 3)
        return false;
    entry->hosts = fields.at(i);
    entry->type = fields.at(i + 1);
    entry->key = QByteArray::fromBase64(fields.at(i + 2));
    return true;
}

QList<QByteArray> readLines(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = true;
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QList<QByteArray> lines;
    while (!file.atEnd())
        lines << file.readLine();
    return lines;
}

// Iterative glob with '*' and '?', so that no pattern costs more than length times length.
bool glob(const QByteArray &pattern, const QByteArray &text)
{
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Folder 0700 and file 0600, whatever they were before; the file is replaced whole.
bool writeLines(const QString &path, const QByteArray &content)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return false;
    return out.commit() && QFile::setPermissions(path, kOwnerOnlyFile);
}

QByteArray rewrite(const QString &path, const QString &host, quint16 port, bool *ok)
{
    QByteArray kept;
    for (const QByteArray &line : readLines(path, ok)) {
        Entry e;
        if (parseLine(line, &e) && e.marker.isEmpty() && KnownHosts::matches(e.hosts, host, port))
            continue;
        kept += line;
        if (!kept.endsWith('\n'))
            kept += '\n';
    }
    return kept;
}

QByteArray lineFor(const QString &host, quint16 port, const QByteArray &key)
{
    return KnownHosts::hostField(host, port).toUtf8() + ' ' + KnownHosts::keyType(key).toLatin1() + ' ' +
           key.toBase64() + '\n';
}

} // namespace

QString KnownHosts::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules demand an absolute path, so a relative value is treated like an unset one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/orvale-launcher/known_hosts");
}

QString KnownHosts::hostField(const QString &host, quint16 port)
{
    const QString name = host.toLower();
    if (port == 22)
        return name;
    return QStringLiteral("[%1]:%2").arg(name).arg(port);
}

bool KnownHosts::matches(const QByteArray &hosts, const QString &host, quint16 port)
{
    const QByteArray name = hostField(host, port).toUtf8();
    if (hosts.startsWith("|1|")) {
        const QList<QByteArray> parts = hosts.split('|');
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts.at(2));
        return QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) ==
               QByteArray::fromBase64(parts.at(3));
    }
    bool matched = false;
    for (const QByteArray &item : hosts.toLower().split(',')) {
        const bool negated = item.startsWith('!');
        if (!glob(negated ? item.mid(1) : item, name))
            continue;
        if (negated)
            return false;
        matched = true;
    }
    return matched;
}

QString KnownHosts::fingerprint(const QByteArray &keyBlob)
{
    // The digest is 32 raw bytes, which make 43 Base64 characters once the padding is left off.
    const QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QString KnownHosts::keyType(const QByteArray &keyBlob)
{
    if (keyBlob.size() < 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(keyBlob.constData());
    if (length == 0 || length > 64 || length > quint32(keyBlob.size() - 4))
        return {};
    return QString::fromLatin1(keyBlob.mid(4, qsizetype(length)));
}

QStringList KnownHosts::keyTypes(const QString &path, const QString &host, quint16 port)
{
    bool ok = false;
    QStringList types;
    for (const QByteArray &line : readLines(path, &ok)) {
        Entry e;
        if (parseLine(line, &e) && e.marker.isEmpty() && matches(e.hosts, host, port) &&
            !types.contains(QString::fromLatin1(e.type)))
            types << QString::fromLatin1(e.type);
    }
    return types;
}

KnownHosts::Result KnownHosts::verify(const QString &path, const QString &host, quint16 port, const QByteArray &key,
                                      QString *error)
{
    auto fail = [error](Result r, const QString &text) {
        if (error)
            *error = text;
        return r;
    };
    if (keyType(key).isEmpty())
        return fail(Result::Failed, QStringLiteral("the device showed no usable host key"));
    bool ok = false;
    const QList<QByteArray> lines = readLines(path, &ok);
    if (!ok)
        return fail(Result::Failed, QStringLiteral("cannot read ") + path);
    bool seen = false;
    for (const QByteArray &line : lines) {
        Entry e;
        if (!parseLine(line, &e) || !matches(e.hosts, host, port))
            continue;
        if (e.marker == "@revoked" && e.key == key)
            return fail(Result::Failed, QStringLiteral("the device's host key is marked revoked in ") + path);
        if (!e.marker.isEmpty())
            continue;
        if (e.key == key)
            return Result::Known;
        seen = true;
    }
    if (seen)
        return fail(Result::Changed,
                    QStringLiteral("the device's host key differs from the one remembered in ") + path);
    QByteArray content;
    for (const QByteArray &line : lines)
        content += line.endsWith('\n') ? line : line + '\n';
    if (!writeLines(path, content + lineFor(host, port, key)))
        return fail(Result::Failed, QStringLiteral("cannot remember the host key in ") + path);
    qCInfo(lcSsh).noquote() << "Remembered the host key of" << hostField(host, port) << "in" << path;
    return Result::Learned;
}

bool KnownHosts::replace(const QString &path, const QString &host, quint16 port, const QByteArray &key)
{
    if (keyType(key).isEmpty())
        return false;
    bool ok = false;
    const QByteArray kept = rewrite(path, host, port, &ok);
    return ok && writeLines(path, kept + lineFor(host, port, key));
}

bool KnownHosts::forget(const QString &path, const QString &host, quint16 port)
{
    if (!QFileInfo::exists(path))
        return true;
    bool ok = false;
    const QByteArray kept = rewrite(path, host, port, &ok);
    return ok && writeLines(path, kept);
}
