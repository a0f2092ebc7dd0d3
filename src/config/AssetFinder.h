#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Looks up the launcher's data files by name in a fixed list of directories.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString homeDirectory();
QStringList assetPaths();
// Path of the first existing file of that name; throws AssetError when none holds it.
QString findAsset(const QString &name);
// Throws AssetError when not found, unreadable or not valid UTF-8.
QString readString(const QString &name);
QByteArray readAsset(const QString &name);
