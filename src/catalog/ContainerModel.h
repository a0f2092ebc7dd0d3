#pragma once

#include "utils/IconMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using ordered_json = nlohmann::ordered_json;

// A catalog entry that breaks the format; the whole entry is dropped.
class CatalogParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Insertion-ordered set of texts without duplicates.
class OrderedTextSet {
public:
    bool add(const QString &text);
    void clear() { m_items.clear(); }
    bool contains(const QString &text) const { return m_items.contains(text); }
    const QStringList &items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QStringList m_items;
};

// A picture's text as the catalog gives it (gzip in Base64): usually a slice of the catalog text it
// was read from, which it keeps alive instead of copying.
class PictureText {
public:
    PictureText() = default;
    explicit PictureText(QByteArray owned);
    PictureText(std::shared_ptr<const QByteArray> text, qsizetype offset, qsizetype size);
    QByteArrayView view() const;
    bool isEmpty() const { return m_size == 0; }

private:
    std::shared_ptr<const QByteArray> m_text;
    qsizetype m_offset = 0;
    qsizetype m_size = 0;
};

struct ContainerModelArchSpecific {
    std::optional<bool> isPublic; // catalog key `public`
    qint64 size = 0;
    QStringList versions;
    // Title -> URL, in document order.
    std::vector<std::pair<QString, QString>> additionalTerms;
    std::optional<QString> sources;
};

struct CategoryData {
    QString name;
    Icon icon;
    QString subsection;
    Icon subicon;

    static CategoryData FromManual(QString name, const QString &iconName);
};

struct ContainerModel {
    std::optional<QString> name;
    std::optional<bool> isRunning;
    QStringList arch;
    std::optional<QString> summary;
    QString description;
    std::optional<QString> video;
    // The picture as the catalog gives it, gzip in Base64; decoded only when it is shown.
    std::optional<PictureText> picture;
    QStringList dependenciesMandatory;
    QStringList dependenciesRecommended;
    QStringList categories;
    QStringList conflicts;
    std::vector<CategoryData> section;
    std::optional<QString> license;
    QStringList capabilities;
    bool inCart = false;
    bool installed = false;
    QStringList supersededBy;
    std::optional<QString> selectedVersion;
    bool installable = true;
    OrderedTextSet problems;
    bool beingInstalled = false;
    bool isNew = false;
    // Architecture -> data, in document order.
    std::vector<std::pair<QString, ContainerModelArchSpecific>> archSpecific;

    // `now` is injectable for tests; defaults to the machine's clock.
    static ContainerModel fromJson(const ordered_json &entry,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc()); // throws CatalogParseError

    const ContainerModelArchSpecific *getArchSpecific(const std::optional<QString> &architecture) const;
    QString sizeForArch(const QStringList &archs) const;
    bool trueForAnyArch(const QStringList &archs,
                        const std::function<bool(const ContainerModelArchSpecific &)> &test) const;
    QString nameOrEmpty() const { return name.value_or(QString()); }
    bool hasPicture() const { return picture && !picture->isEmpty(); }

    // The image file a picture's text holds; nullopt when it is not gzip in Base64 or inflates past
    // the cap (logged with `name`).
    static std::optional<QByteArray> decodePicture(QByteArrayView base64, const QString &name);
};

using ContainerPtr = std::shared_ptr<ContainerModel>;
using ContainerList = std::vector<ContainerPtr>;

// Passes over a large catalog wait on memory more than they compute: each step asks for the fields
// it reads of the entry a few steps ahead.
template<typename... Fields>
inline void prefetchAhead(const ContainerList &list, std::size_t i, Fields ContainerModel::*...fields)
{
    constexpr std::size_t kAhead = 8;
    if (i + kAhead < list.size()) {
        const ContainerModel *e = list[i + kAhead].get();
        (__builtin_prefetch(&(e->*fields)), ...);
    }
}
