#include "screens/cart/LicenseContent.h"

#include "markdown/HtmlSanitizer.h"
#include "utils/LinkPolicy.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

LicenseContent::LicenseContent(QObject *parent)
    : QObject(parent)
{}

LicenseContent::~LicenseContent()
{
    if (m_reply)
        m_reply->abort();
}

void LicenseContent::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

void LicenseContent::fetchLicenseContent()
{
    if (m_started)
        return;
    m_started = true;
    const QUrl url(m_url);
    // Catalog URLs must not make the launcher read local files or other schemes.
    if (!LinkPolicy::isAllowedDownload(url)) {
        fail(QStringLiteral("not an http or https URL: ") + m_url);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, m_reply,
            [reply = m_reply.data()](qint64 received, qint64 total) {
                if (received > kMaxBytes || total > kMaxBytes)
                    reply->abort();
            });
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] { onReply(reply); });
}

void LicenseContent::onReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        fail(QStringLiteral("Failed to load license content"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    const QByteArray body = reply->read(kMaxBytes + 1);
    if (body.size() > kMaxBytes) {
        fail(QStringLiteral("the text is larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));
        return;
    }
    m_content = shownText(decodeBody(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    emit contentChanged();
    setFinished();
}

void LicenseContent::fail(const QString &cause)
{
    qDebug().noquote() << QStringLiteral("Failed to load license content: ") + cause;
    setFinished();
}

void LicenseContent::setFinished()
{
    m_finished = true;
    emit finishedChanged();
}

QString LicenseContent::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // For text/plain; charset="ISO-8859-1" the loop trims the second part, drops the 8-character
    // prefix and the quotes, and leaves ISO-8859-1.
    QByteArray charset = "utf-8";
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    // A charset name Qt cannot resolve falls back to UTF-8.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

QString LicenseContent::shownText(const QString &text)
{
    if (text.size() <= kMaxChars)
        return HtmlSanitizer::withBreaks(text);
    return HtmlSanitizer::withBreaks(HtmlSanitizer::cutText(text, kMaxChars)) +
           QStringLiteral("\n\n[The rest of this text is not shown: it is longer than %1 KB.]").arg(kMaxChars / 1024);
}
