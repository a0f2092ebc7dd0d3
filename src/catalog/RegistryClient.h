#pragma once

#include "catalog/CatalogReader.h"
#include "catalog/ContainerModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// Downloads the catalog and the demo bundles of every registry in orvale-registry.conf, and the
// newest launcher build number. Everything is asynchronous on the caller's event loop.
class RegistryClient : public QObject {
    Q_OBJECT
public:
    explicit RegistryClient(QObject *parent = nullptr);
    ~RegistryClient() override;

    // What one registry gave for its catalog: a body (the shipped asset when it could not be reached)
    // or an error.
    struct CatalogSource;
    // nullopt when the registry list itself is missing or malformed. The catalogs are read on a
    // worker thread; `done` runs on this object's thread.
    void getAll(std::function<void(std::optional<ContainerList>)> done);
    // The downloads of getAll without the reading, for callers that do more on the worker. `done`
    // runs once every registry has answered. `early`, when given, gets the catalogs of the registries
    // that have answered so far whenever the others keep them waiting for earlyMs(), so that one slow
    // registry does not hide the rest; it may run more than once, and never after `done`.
    void fetchCatalogs(std::function<void(std::optional<std::vector<CatalogSource>>)> done,
                       std::function<void(std::vector<CatalogSource>)> early = {});
    // Reads the catalogs into entries in registry order, printing what it skips; safe on any thread.
    // *read gets the number of registries whose catalog could be read.
    static ContainerList readCatalogs(std::vector<CatalogSource> sources, const QDateTime &now, int *read = nullptr);
    // The clock of the new-release rule: the machine's.
    QDateTime now() const;
    void getAllBundle(std::function<void(std::optional<std::vector<ordered_json>>)> done);
    // The build_number of appConfig.versionUrl, or "-1".
    void getBuildnumber(std::function<void(QString)> done);

    // A request without progress for this long counts as an unreachable host.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // So does one that has not ended this long after it began, however steadily it trickles in.
    int transferLimitMs() const { return m_transferLimitMs; }
    void setTransferLimitMs(int ms) { m_transferLimitMs = ms; }
    // How long the registries that answered wait for the others before fetchCatalogs hands them over.
    int earlyMs() const { return m_earlyMs; }
    void setEarlyMs(int ms) { m_earlyMs = ms; }

    // Appends the entries of one catalog document in document order, each named after its member.
    // A bad entry is skipped with a line naming it and the reason (and `source`, the registry, when
    // given); every other entry is kept. Throws when the document is not an object.
    static void appendCatalog(ordered_json &document, ContainerList &out, const QDateTime &now,
                              const QString &source = {});
    // Body text by the charset of a Content-Type header. Without a charset (or with one that is not
    // supported) the body is read as UTF-8, the encoding of JSON, when it is valid UTF-8, else as
    // ISO 8859-1. Throws std::runtime_error on bytes that are invalid in the named charset.
    static QString decodeBody(const QByteArray &body, const QByteArray &contentType);
    // The members of one catalog reply, its body decoded by the same rules (a leading BOM dropped).
    // Throws as CatalogReader::readCatalog does, or when the body is invalid in its charset.
    static std::vector<CatalogReader::Member> readCatalogBody(QByteArray body, const QByteArray &contentType,
                                                              const QDateTime &now, int threads = 0);

    // What became of one GET.
    enum class Outcome { Body, Fallback, Skip, Error };
    struct Result {
        Result() = default;
        Result(Outcome o, QString t = {}, QByteArray b = {}, QByteArray type = {})
            : outcome(o)
            , text(std::move(t))
            , body(std::move(b))
            , contentType(std::move(type))
        {}
        Outcome outcome = Outcome::Skip;
        QString text; // the error text
        QByteArray body;
        QByteArray contentType;
    };
    struct CatalogSource {
        QString registry;
        Result result;
    };

private:
    struct Registry {
        QString name;
        std::optional<Result> result;
    };
    // The text a registry gave: its body, or the shipped asset when it could not be reached;
    // nullopt when it is passed over; throws with the error text otherwise.
    static std::optional<QString> registryText(const Registry &registry, const QString &fallbackAsset);

    void fetch(const QString &url, std::function<void(Result)> done);
    // Reads the registry list and GETs `urlKey` of every registry concurrently; `done` gets the
    // registries that have the key, in list order, or nullopt when the list is unusable. `early` gets
    // them, those still waiting without a result, each time the answers pause for earlyMs().
    void fetchRegistries(const char *urlKey, std::function<void(std::optional<std::vector<Registry>>)> done,
                         std::function<void(const std::vector<Registry> &)> early = {});
    // The catalogs of the registries that have answered, the shipped asset for those out of reach.
    static std::vector<CatalogSource> catalogSources(std::vector<Registry> registries);

    QNetworkAccessManager *m_nam;
    int m_timeoutMs = 30000;
    int m_transferLimitMs = 60000;
    int m_earlyMs = 1000;
};
