#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QNetworkReply;

// The text of one additional licence term, downloaded once from its URL. A failed download
// leaves the text empty and only logs.
class LicenseContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    // A larger download is abandoned as failed.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    // Longer texts are shown cut with a note: 32 KB of plain text lay out in about 20 ms
    // (bench_hostile_document), once long runs have places to break.
    static constexpr qsizetype kMaxChars = 32 * 1024;

    explicit LicenseContent(QObject *parent = nullptr);
    ~LicenseContent() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString content() const { return m_content; }
    bool finished() const { return m_finished; }

    // Starts the download unless one was started already.
    Q_INVOKABLE void fetchLicenseContent();

    // The body as text, by the charset of the Content-Type header (UTF-8 without one).
    static QString decodeBody(const QByteArray &body, const QByteArray &contentType);
    // The text as the dialog shows it: at most kMaxChars, with a note when cut, and long runs
    // given places to break.
    static QString shownText(const QString &text);

signals:
    void urlChanged();
    void contentChanged();
    void finishedChanged();

private:
    void onReply(QNetworkReply *reply);
    void fail(const QString &cause);
    void setFinished();

    QString m_url;
    QString m_content;
    bool m_started = false;
    bool m_finished = false;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};
