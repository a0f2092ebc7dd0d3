#pragma once

#include "catalog/ContainerModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// What the container detail screen shows and which of its controls act, computed from the state.
// The screen's entry is taken once, from `selectedContainer`, when the screen is created.
class DetailView : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY changed)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QStringList categories READ categories NOTIFY changed)
    Q_PROPERTY(QString sourcesUrl READ sourcesUrl NOTIFY changed)
    Q_PROPERTY(bool showStartStop READ showStartStop NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool showShare READ found NOTIFY changed)
    Q_PROPERTY(QString cartControlState READ cartControlStateText NOTIFY changed)
    Q_PROPERTY(QString cartText READ cartText NOTIFY changed)
    Q_PROPERTY(QColor cartColor READ cartColor NOTIFY changed)
    Q_PROPERTY(QStringList supersededBy READ supersededBy NOTIFY changed)
    Q_PROPERTY(QStringList recommended READ recommended NOTIFY changed)
    Q_PROPERTY(QString descriptionHtml READ descriptionHtml NOTIFY changed)
    // The width the description is laid out in: wider pictures are drawn scaled down to it.
    Q_PROPERTY(int pictureWidth READ pictureWidth WRITE setPictureWidth NOTIFY pictureWidthChanged)
    Q_PROPERTY(QString shareText READ shareText NOTIFY changed)
    Q_PROPERTY(bool showConfigure READ showConfigure NOTIFY changed)
    Q_PROPERTY(bool showSaveConfiguration READ showSaveConfiguration NOTIFY changed)
    // The container's API names in document order; the "View API" control shows when there are any.
    Q_PROPERTY(QStringList apiNames READ apiNames NOTIFY changed)
    Q_PROPERTY(bool showApi READ showApi NOTIFY changed)
    Q_PROPERTY(QUrl logoUrl READ logoUrl CONSTANT)
public:
    enum class CartControlState { BeingInstalled, Installed, InCart, Add, Unavailable };

    explicit DetailView(QObject *parent = nullptr);

    ContainerProvider *provider() const { return m_provider; }
    void setProvider(ContainerProvider *provider);
    // Takes the screen's entry by this name (C++ callers and tests; QML takes selectedContainer).
    void setName(const QString &name);

    QString name() const { return m_name; }
    bool found() const { return m_entry != nullptr; }
    QString summary() const;
    QString pictureUrl() const;
    bool hasPicture() const;
    QString sizeText() const;
    QStringList categories() const;
    QString sourcesUrl() const;
    bool showStartStop() const;
    bool running() const;
    CartControlState cartControlState() const;
    QString cartControlStateText() const;
    QString cartText() const;
    QColor cartColor() const;
    QStringList supersededBy() const;
    QStringList recommended() const;
    QString descriptionHtml() const { return m_descriptionHtml; }
    int pictureWidth() const { return m_pictureWidth; }
    void setPictureWidth(int value);
    QString shareText() const;
    QUrl logoUrl() const;
    // The store has documents for the container; saving to a file needs SSH, so not in local mode.
    bool showConfigure() const;
    bool showSaveConfiguration() const;
    QStringList apiNames() const;
    bool showApi() const { return !apiNames().isEmpty(); }

    // The cart control: add or remove; does nothing while installed, being installed or unknown.
    Q_INVOKABLE void tapCart();
    Q_INVOKABLE void startOrStop();
    // Puts shareText on the clipboard and, once it holds it, shows the notice saying so.
    Q_INVOKABLE bool share();
    // Opens the sources in the browser; nothing in local mode. True when a browser was asked.
    Q_INVOKABLE bool checkCode();
    // A tapped description link. True when `selectedContainer` now names a container whose
    // detail screen the caller opens on top; web links open in the browser outside local mode.
    Q_INVOKABLE bool followLink(const QString &link);
    // The screen is on top again: its buttons act on its own entry.
    Q_INVOKABLE void activate();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void providerChanged();
    void changed();
    void pictureWidthChanged();

private:
    void onStateChanged();
    // `force` renders again although the text is the same (a picture arrived).
    void renderDescription(bool force = false, bool reloadPictures = true);
    const ContainerModel *currentEntry() const;
    bool isInstalled() const;

    QPointer<ContainerProvider> m_provider;
    QList<QMetaObject::Connection> m_connections;
    QString m_name;
    bool m_named = false;
    ContainerPtr m_entry;
    QString m_descriptionHtml;
    // The rendered description the HTML was made from.
    QString m_descriptionText;
    QStringList m_pictures;
    int m_pictureWidth = 0;
    // A picture is drawn, so its size follows the width.
    bool m_drawsPictures = false;
};
