#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What one catalog card shows, from the entry's flags and the link state bound to it.
class HomeCardBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool installed READ installed WRITE setInstalled NOTIFY flagsChanged)
    Q_PROPERTY(bool beingInstalled READ beingInstalled WRITE setBeingInstalled NOTIFY flagsChanged)
    Q_PROPERTY(bool inCart READ inCart WRITE setInCart NOTIFY flagsChanged)
    Q_PROPERTY(bool isNew READ isNew WRITE setIsNew NOTIFY flagsChanged)
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY descriptionChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // The rendered description, used when the summary is not the description itself.
    Q_PROPERTY(QString formattedText READ formattedText WRITE setFormattedText NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList categories READ categories WRITE setCategories NOTIFY categoriesChanged)

    Q_PROPERTY(CartAction cartAction READ cartAction NOTIFY cartChanged)
    Q_PROPERTY(QString cartLabel READ cartLabel NOTIFY cartChanged)
    Q_PROPERTY(QColor cartColor READ cartColor NOTIFY cartChanged)
    // Icon names over the picture in the fixed order new, cart, installing, installed.
    Q_PROPERTY(QStringList overlayIcons READ overlayIcons NOTIFY flagsChanged)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY descriptionChanged)
    // More than three lines (split at line feeds) get the fading shade.
    Q_PROPERTY(bool descriptionHasShade READ descriptionHasShade NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList chips READ chips NOTIFY categoriesChanged)
public:
    // What a tap on the cart bar does: nothing, swallow the tap, or change the cart.
    enum CartAction { None, Absorb, Remove, Add };
    Q_ENUM(CartAction)

    using QObject::QObject;

    bool connected() const { return m_connected; }
    void setConnected(bool value);
    bool installed() const { return m_installed; }
    void setInstalled(bool value);
    bool beingInstalled() const { return m_beingInstalled; }
    void setBeingInstalled(bool value);
    bool inCart() const { return m_inCart; }
    void setInCart(bool value);
    bool isNew() const { return m_isNew; }
    void setIsNew(bool value);
    QString summary() const { return m_summary; }
    void setSummary(const QString &value);
    QString description() const { return m_description; }
    void setDescription(const QString &value);
    QString formattedText() const { return m_formattedText; }
    void setFormattedText(const QString &value);
    QStringList categories() const { return m_categories; }
    void setCategories(const QStringList &value);

    CartAction cartAction() const;
    QString cartLabel() const;
    QColor cartColor() const;
    QStringList overlayIcons() const;
    // The colour of one of overlayIcons.
    Q_INVOKABLE QColor overlayColor(const QString &icon) const;
    // The summary when it is the description itself, else the rendered description.
    QString descriptionSource() const { return m_summary == m_description ? m_summary : m_formattedText; }
    // descriptionSource as plain text: the card is no place for markdown's marks.
    QString descriptionText() const;
    bool descriptionHasShade() const { return descriptionSource().count(QLatin1Char('\n')) >= 3; }
    QStringList chips() const { return m_categories.mid(0, 3); }

signals:
    void flagsChanged();
    void connectedChanged();
    void cartChanged();
    void descriptionChanged();
    void categoriesChanged();

private:
    void setFlag(bool &flag, bool value);
    void setText(QString &text, const QString &value);

    bool m_connected = false;
    bool m_installed = false;
    bool m_beingInstalled = false;
    bool m_inCart = false;
    bool m_isNew = false;
    QString m_summary;
    QString m_description;
    QString m_formattedText;
    QStringList m_categories;
    // Made when first asked for after a change of the texts.
    mutable std::optional<QString> m_descriptionText;
};
